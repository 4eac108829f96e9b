// The idle tick the hosting dialogs share: while the engine is in front its
// frames run and the dialog waits; once it steps back and the launcher is in
// the foreground again, the launcher window comes back with the dialog.
#pragma once

namespace kv {

class HostingIdle {
 public:
  // For the dialog's StepHook: 1 while an engine frame ran (no messages this
  // pass), else 0.
  int Step();

 private:
  bool engine_ran_ = false;
};

}  // namespace kv

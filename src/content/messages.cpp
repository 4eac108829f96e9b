#include "content/messages.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/text_table.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {
PromptHook& Hook() {
  static PromptHook hook;
  return hook;
}
// Two threads may fail at once: only the first one gets the box.
std::atomic<bool> g_fatal_showing{false};

bool DisplayAvailable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
}  // namespace

void SetPromptHook(PromptHook hook) { Hook() = std::move(hook); }

int ShowPrompt(int kind, const std::string& text) {
  if (Hook()) return Hook()(kind, text);
  std::fprintf(stderr, "%s\n", text.c_str());
  return kPromptOk;
}

void SayFailedSaves() {
  for (const SaveFailure& f : TakeSaveFailures()) ShowPrompt(1, FormatText(2001, {f.path, f.reason}));
}

void SystemMessageBox(const std::string& text, const std::string& title, bool fallback_to_stderr) {
  // Found at run time: a tool without a window (korvane-query) then does
  // not load the display libraries at start only for this box.
  using ShowBox = decltype(&SDL_ShowSimpleMessageBox);
  static const auto show = reinterpret_cast<ShowBox>(dlsym(RTLD_DEFAULT, "SDL_ShowSimpleMessageBox"));
  if (show && DisplayAvailable() && show(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0) return;
  if (fallback_to_stderr) std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void FatalError(const std::string& text) {
  if (g_fatal_showing.exchange(true)) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(2);
  }
  ShowPrompt(0, text);
  std::fflush(nullptr);
  // No exit handlers: static destructors would join the worker thread, which
  // aborts when the error came from that thread and waits when it is busy.
  std::_Exit(3);
}

}  // namespace kv

// The interface table used whenever no engine is loaded: the same header,
// harmless entries where callers may call without testing, the launcher's
// own clock, and nothing else.
#include <cstring>

#include "engine/engine_internal.h"

namespace kv {

namespace {

void Nothing() {}
void NothingInt(int) {}
void NothingPrint(const char*, ...) {}
void NothingVideo(const VideoDescription*) {}
// Clears both outputs so that the caller finds null there, not leftover values; either pointer may
// be null.
void NothingSound(void** a, void** b) {
  if (a) *a = nullptr;
  if (b) *b = nullptr;
}
void NothingKey(int, int) {}
int Zero() { return 0; }
void* Null() { return nullptr; }
// In a cleared record connection_state is 0, which is none of the ConnectionState values, so no
// running game shows.
int ClearStatus(ClientStatus* record, int) {
  if (record) std::memset(record, 0, sizeof *record);
  return 0;
}

EngineInterface MakeDefault() {
  // Entries not set below stay null, among them ExecuteCommand, Frame and Initialise, and must be
  // tested before a call.
  EngineInterface t{};
  t.version = kInterfaceVersion;
  t.zero = 0;
  t.size = kInterfaceSize;
  t.ConsolePrint = NothingPrint;          // 10
  t.ConsoleDebugPrint = NothingPrint;     // 11
  t.ResumeNotice = Nothing;               // 17
  t.QueryClientStatus = ClearStatus;      // 18
  t.SetHidden = NothingInt;               // 19
  t.IsSuspended = Zero;                   // 22
  t.CaptureMouse = Nothing;               // 27
  t.ResetInput = Nothing;                 // 28
  t.ReleaseMouse = Nothing;               // 29
  t.MouseButtons = NothingInt;            // 30
  t.ActivateInput = Nothing;              // 31
  t.ClearKeys = Nothing;                  // 32
  t.KeyEvent = NothingKey;                // 33
  t.SoundBlock = Nothing;                 // 35
  t.SoundClear = Nothing;                 // 36
  t.SoundOutput = NothingSound;           // 37
  t.SoundActive = Null;                   // 38
  t.SoundUnblock = Nothing;               // 39
  t.SetDisplayHidden = NothingInt;        // 42
  t.SetSuspended = NothingInt;            // 43
  t.SetStarting = NothingInt;             // 44
  t.VideoStarted = Nothing;               // 46
  t.VideoStarting = NothingInt;           // 47
  t.Deactivating = NothingInt;            // 48
  // The one entry with a real function behind it, so time can be read without an engine.
  t.Clock = HostClock;                    // 49
  t.VideoChanged = NothingVideo;          // 51
  return t;
}

EngineInterface g_table = MakeDefault();

}  // namespace

EngineInterface& Engine() { return g_table; }

// Overwrites the table in place: references from Engine() stay valid and see the defaults, but
// function pointers copied out earlier do not change.
void CopyDefaultEngineTable() { g_table = MakeDefault(); }

}  // namespace kv

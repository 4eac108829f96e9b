// State shared by the engine host's own files (not for other subsystems).
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/module_loader.h"

union SDL_Event;

namespace kv {

struct EngineHostState {
  int state = kStateStopped;
  int grace = 0;                  // frames left after the engine came to the front
  bool pending_step_back = false;
  double last_frame_time = 0.0;

  LoadedModule module;
  std::string module_name;        // the module asked for last ("" for none)
  std::string load_error;         // why the last module file was refused
  bool loaded = false;
  bool mode_switch_saved = false; // "KVSave" was written before a restart

  int current_mode = -1;          // EnsureEngine's mode index
  int started_mode = -2;          // of the last video start
  int started_renderer = -1;
  int started_windowed = -1;
  std::string last_gl_driver;
  intptr_t hw_word1 = 0, hw_word2 = 0;  // from HardwareVideoInit
  VideoDescription video{};
};

EngineHostState& Host();

// engine_window.cpp
SDL_Window* EngineWindow();
void* EngineWindowHandleSlot();            // address handed to Initialise
bool EnsureEngineWindowExists(bool for_renderer);
void RecreateEngineWindow(int windowed);
void DestroyEngineWindow();
void ShowEngineWindow(bool show);
bool EngineWindowVisible();
void SetEngineWindowTopmost(bool on_top);
// Reads the queued events while the engine is in front (see PumpOtherWindowEvents).
void PumpEngineWindowEvents();
// The engine window's procedure: every event of the engine window, from whichever loop read it.
void EngineWindowEvent(const SDL_Event& ev);
void ReleaseEveryKey();
// engine_video.cpp
SDL_Window* StartEngineVideo();
void ReleaseWindowFrameBuffer();
bool HaveWindowFrameBuffer();
void PresentWindowFrame();
uint16_t* WindowFrameBuffer();
// engine_heap.cpp
void* EngineHeap();
void WaitForWakeUp(int ms);

// Unloads the running module; `next_named` tells whether another module follows.
void UnloadEngineModule(bool next_named);
// Step 1 of engine selection: does the running video need a restart?
bool VideoRestartNeeded(bool consume_flag);

}  // namespace kv

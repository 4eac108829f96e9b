// The binary interface between the launcher and an engine module: the
// interface table the engine fills, the services table the launcher fills,
// the client status record and the video description. Shared by the
// launcher and the engine modules, so it includes nothing of the launcher.
//
// Every table entry is pointer-sized (4 bytes on a 32-bit build, 8 on a
// 64-bit build); entry numbers and order never change. The client status
// record holds no pointers and keeps its 320-byte layout everywhere.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KV_ENGINE_EXPORT extern "C" __declspec(dllexport)
#else
#define KV_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace kv {

struct ModRecord;  // mods/mod_registry.h: the engine walks it itself

// ---------------------------------------------------------------------------
// Client status record (interface entry 18). 320 bytes, little-endian.
// 2 and 3 (asking the server, answered) come before loading; the launcher
// reads only 1, 4 and 5 and treats the others as a try under way.
enum ConnectionState : int32_t {
  kConnNotConnected = 1, kConnConnecting = 2, kConnConnected = 3, kConnLoading = 4, kConnInGame = 5
};

struct ClientStatus {
  int32_t reserved0[2];        // 0
  int32_t max_players;         // 8: player slots of the running game
  int32_t reserved12[8];       // 12
  int32_t local_game;          // 44: nonzero while a local game runs
  uint8_t server_ip[4];        // 48: network order
  uint8_t reserved52[2];       // 52
  char message[258];           // 54: last connection message, zero-terminated
  int32_t connection_state;    // 312: ConnectionState
  int32_t game_in_progress;    // 316: with state 5, a game is in progress
};
static_assert(sizeof(ClientStatus) == 320);
static_assert(offsetof(ClientStatus, max_players) == 8 && offsetof(ClientStatus, local_game) == 44 &&
              offsetof(ClientStatus, server_ip) == 48 && offsetof(ClientStatus, message) == 54 &&
              offsetof(ClientStatus, connection_state) == 312 && offsetof(ClientStatus, game_in_progress) == 316);

// ---------------------------------------------------------------------------
// Video description (interface entry 51, services slot 10): 20 words. Three
// words hold the frame-buffer address, so every word is pointer-sized.
union VideoWord {
  void* ptr;
  intptr_t num;
  float real;
};
static_assert(sizeof(VideoWord) == sizeof(void*));

enum VideoWordIndex : int {
  kVidBuffer = 0, kVidBitsPerPixel = 4, kVidFifteenBit = 5, kVidPitch = 6, kVidWidth = 7, kVidHeight = 8,
  kVidAspect = 9, kVidBackBuffer = 10, kVidStarted = 11, kVidBuffer2 = 12, kVidPitch2 = 13, kVidWidth2 = 14,
  kVidHeight2 = 15, kVid320 = 16, kVid200 = 17, kVidBuffer3 = 18, kVidRenderer = 19, kVidWords = 20
};

struct VideoDescription {
  VideoWord word[kVidWords];
};

// ---------------------------------------------------------------------------
// Engine services table: 33 slots, filled by the launcher, handed to Initialise.
struct EngineServices {
  intptr_t mmx;                                           // 0
  intptr_t cpu_speed;                                     // 1
  intptr_t (*LockBuffer)();                               // 2: frame buffer, or the renderer type for 2 and 3
  void (*UnlockBuffer)();                                 // 3
  void (*ReleaseVideo)();                                 // 4
  void (*PresentFrame)();                                 // 5
  void (*SetLockDepth)(int depth);                        // 6
  int (*ReleaseAllLocks)();                               // 7: previous depth
  void (*RestartVideoMode0)();                            // 8
  const char* (*ModeDescription)(int index);              // 9: nullptr outside the table
  void (*CopyVideoDescription)(VideoDescription* out);    // 10
  void (*Nothing11)();                                    // 11
  void (*Nothing12)();                                    // 12
  void (*AppActivated)(int active);                       // 13
  void (*MusicPlay)(int track, int loop);                 // 14
  void (*MusicPause)();                                   // 15
  void (*MusicResume)();                                  // 16
  void (*MusicUpdate)();                                  // 17
  void (*RegisterCdCommand)();                            // 18
  void (*FatalError)(int number, const char* text);      // 19: does not return
  int (*SurfaceCacheSize)(int width, int height);         // 20
  void (*Nothing21)();                                    // 21
  void* reserved22;                                       // 22
  void* empty23[3];                                       // 23-25
  void* reserved26;                                       // 26
  const ModRecord* (*FindMod)(const char* game_dir);     // 27
  void* empty28;                                          // 28
  void* reserved29;                                       // 29
  const char* (*TextByNumber)(int number);                // 30
  void (*SoundReacquire)();                               // 31
  void (*SoundRelease)();                                 // 32
};
inline constexpr int kServiceSlots = 33;
static_assert(sizeof(EngineServices) == kServiceSlots * sizeof(void*));
static_assert(offsetof(EngineServices, FatalError) == 19 * sizeof(void*));
static_assert(offsetof(EngineServices, FindMod) == 27 * sizeof(void*));
static_assert(offsetof(EngineServices, SoundRelease) == 32 * sizeof(void*));

// ---------------------------------------------------------------------------
// Engine interface table: 61 entries, filled by the engine. Words 0-2 are the
// header: version 1, 0, and the table's size in bytes.
using CommandHandler = void (*)();

struct EngineInterface {
  intptr_t version;                                                     // 0
  intptr_t zero;                                                        // 1
  intptr_t size;                                                        // 2
  void* unused3;                                                        // 3
  void (*ExecuteCommand)(const char* text);                             // 4
  void* unused5;                                                        // 5
  void (*RegisterCommand)(const char* name, CommandHandler handler);    // 6
  int (*CommandArgCount)();                                             // 7
  void* unused8;                                                        // 8
  const char* (*CommandArg)(int index);                                 // 9
  void (*ConsolePrint)(const char* format, ...);                        // 10
  void (*ConsoleDebugPrint)(const char* format, ...);                   // 11
  void (*SetVariableText)(const char* name, const char* text);          // 12
  void (*SetVariableNumber)(const char* name, float value);             // 13
  int32_t (*VariableNumber)(const char* name);                          // 14
  const char* (*VariableText)(const char* name);                        // 15
  void* unused16;                                                       // 16
  void (*ResumeNotice)();                                               // 17
  int (*QueryClientStatus)(ClientStatus* record, int zero);             // 18
  void (*SetHidden)(int hidden);                                        // 19
  void (*SetEngineState)(int state);                                    // 20
  void (*ConnectNotice)(int number);                                    // 21
  int (*IsSuspended)();                                                 // 22
  int (*Frame)(float seconds, int state, int* result);                  // 23
  void* unused24;                                                       // 24
  void (*Shutdown)();                                                   // 25
  int (*Initialise)(const char* command_line, void* heap, intptr_t heap_size, EngineServices* services,
                    void** window, int zero);                           // 26
  void (*CaptureMouse)();                                               // 27
  void (*ResetInput)();                                                 // 28
  void (*ReleaseMouse)();                                               // 29
  void (*MouseButtons)(int bits);                                       // 30
  void (*ActivateInput)();                                              // 31
  void (*ClearKeys)();                                                  // 32
  void (*KeyEvent)(int key, int down);                                  // 33
  void (*LoadNamedSave)(const char* name);                              // 34
  void (*SoundBlock)();                                                 // 35
  void (*SoundClear)();                                                 // 36
  void (*SoundOutput)(void** sound_object, void** second);              // 37
  void* (*SoundActive)();                                               // 38
  void (*SoundUnblock)();                                               // 39
  int (*SaveNamed)(const char* name, const char* comment);              // 40
  void* unused41;                                                       // 41
  void (*SetDisplayHidden)(int hidden);                                 // 42
  void (*SetSuspended)(int suspended);                                  // 43
  void (*SetStarting)(int starting);                                    // 44
  void (*UnloadNotice)();                                               // 45
  void (*VideoStarted)();                                               // 46
  void (*VideoStarting)(int windowed);                                  // 47
  void (*Deactivating)(int zero);                                       // 48
  double (*Clock)();                                                    // 49
  intptr_t data50;                                                      // 50: read by the window-move handler
  void (*VideoChanged)(const VideoDescription* video);                  // 51
  void (*WindowMessageHook)(void* window, unsigned message, uintptr_t a, intptr_t b);  // 52
  void (*ActivateNotice)(int flag);                                     // 53
  void (*DeactivateNotice)();                                           // 54
  void (*HardwareVideoReady)();                                         // 55
  int (*HardwareVideoInit)(void* window, intptr_t* word1, intptr_t* word2, int direct3d, const char* driver,
                           const char* command_line);                   // 56
  void (*HardwareVideoShutdown)(void* window, intptr_t word1, intptr_t word2);  // 57
  void (*Direct3DSetup)(void* description);                             // 58
  void (*HardwarePresent)(intptr_t context);                            // 59
  void* unused60;                                                       // 60
};
inline constexpr int kInterfaceEntries = 61;
inline constexpr intptr_t kInterfaceVersion = 1;
inline constexpr intptr_t kInterfaceSize = kInterfaceEntries * static_cast<intptr_t>(sizeof(void*));
static_assert(sizeof(EngineInterface) == kInterfaceSize);
static_assert(offsetof(EngineInterface, ExecuteCommand) == 4 * sizeof(void*));
static_assert(offsetof(EngineInterface, Frame) == 23 * sizeof(void*));
static_assert(offsetof(EngineInterface, Initialise) == 26 * sizeof(void*));
static_assert(offsetof(EngineInterface, Clock) == 49 * sizeof(void*));
static_assert(offsetof(EngineInterface, HardwarePresent) == 59 * sizeof(void*));

// Engine states (the host loop's and the Frame entry's).
enum EngineStateValue : int { kStateStopped = 0, kStateFront = 1, kStateBehind = 2, kStateQuit = 3, kStateJustFront = 4 };

// Exported by the native object carried in a module file. The entry function
// is called once with (0, 1, 0) after loading; the export function fills the
// interface table.
using ModuleEntryFn = int (*)(void* instance, uint32_t reason, void* reserved);
using ModuleExportFn = void (*)(EngineInterface* table);

}  // namespace kv

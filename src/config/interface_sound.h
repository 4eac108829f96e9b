// The short sounds of the launcher's controls: 0 "launch_select1",
// 1 "launch_select2", 2 "launch_upmenu1", 3 "launch_dnmenu1",
// 4 "launch_glow1", 5 "launch_deny1", 6 "launch_deny2"; any other number
// plays "launch_deny1".
#pragma once
#include <string>

namespace kv {

const char* InterfaceSoundName(int id);
// Plays "media/<name>.wav" of the launcher's folder once, replacing a sound
// still playing. A file that is missing plays nothing; one that is not a
// valid WAV is refused and reported once.
void PlayInterfaceSoundById(int id);
void StopInterfaceSound();

}  // namespace kv

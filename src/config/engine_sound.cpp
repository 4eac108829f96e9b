// The engine's music, interface sounds and profile reload come from here.
#include "config/interface_sound.h"
#include "config/music.h"
#include "config/profile.h"
#include "engine/engine.h"

namespace kv {

// Fills a table of callbacks with the music functions, the interface sound stop and a profile
// reload, then hands it over in one call. The reload does nothing while there is no profile, so it
// never loads a first one.
void InstallEngineSoundServices() {
  EngineSoundServices s;
  s.play = MusicPlay;
  s.pause = MusicPause;
  s.resume = MusicResume;
  s.update = MusicUpdate;
  s.cd_command = MusicCdCommand;
  s.release_driver = MusicReleaseDriver;
  s.reacquire_driver = MusicReacquireDriver;
  s.set_engine = SetMusicEngine;
  s.menu_pause = MusicMenuPause;
  s.menu_resume = MusicMenuResume;
  s.stop_interface_sound = StopInterfaceSound;
  s.reload_profile = [] {
    if (Profile()) LoadProfile();
  };
  SetEngineSoundServices(s);
}

}  // namespace kv

/*
 * Holds the player's settings in memory as one record and moves them between the settings store,
 * which keeps the logo, its colour and the last game, and the config file of the current game.
 * CreateProfile must run first, since loading and saving give up with false while there is no
 * record. LoadProfile then fills the config part, and SaveProfile writes both places. When the
 * game directory changes, the record is reloaded for the new game and the player's own fields are
 * copied back over it.
 */
#include "config/profile.h"

#include <memory>

#include "base/launcher.h"
#include "config/key_lists.h"
#include "content/file_system.h"
#include "mods/mod_paths.h"
#include "platform/settings_store.h"
#include "platform/text_util.h"

namespace kv {

namespace {

// Owned here; Profile() lends out the raw pointer, which dangles once DestroyProfile or another
// CreateProfile has run.
std::unique_ptr<PlayerProfile> g_profile;

// Fields are listed by hand, so an option added to ConfigRecord goes unnoticed by ProfilesDiffer
// until it is compared here too.
bool SameOptions(const ConfigRecord& a, const ConfigRecord& b) {
  // Every option but MP3Volume: a change of music volume alone is no change.
  return a.m_pitch == b.m_pitch && a.lookstrafe == b.lookstrafe && a.lookspring == b.lookspring &&
         a.crosshair == b.crosshair && a.windowed_mouse == b.windowed_mouse && a.m_filter == b.m_filter &&
         a.mouse_look == b.mouse_look && a.joystick_look == b.joystick_look && a.joystick == b.joystick &&
         a.sv_aim == b.sv_aim && a.console == b.console && a.cl_himodels == b.cl_himodels &&
         a.d_spriteskip == b.d_spriteskip && a.sensitivity == b.sensitivity && a.viewsize == b.viewsize &&
         a.brightness == b.brightness && a.gamma == b.gamma && a.bgmvolume == b.bgmvolume &&
         a.suitvolume == b.suitvolume && a.hisound == b.hisound && a.volume == b.volume && a.s_a3d == b.s_a3d &&
         a.s_eax == b.s_eax && a.rate == b.rate && a.voice_scale == b.voice_scale &&
         a.voice_modenable == b.voice_modenable && a.voice_forcemicrecord == b.voice_forcemicrecord;
}

}  // namespace

const std::array<LogoColour, 8>& LogoColours() {
  static const std::array<LogoColour, 8> colours = {{{"Orange", Rgb(255, 180, 24)},
                                                     {"Blue", Rgb(0, 60, 255)},
                                                     {"Ltblue", Rgb(0, 167, 255)},
                                                     {"Green", Rgb(0, 167, 0)},
                                                     {"Red", Rgb(255, 73, 0)},
                                                     {"Brown", Rgb(123, 73, 0)},
                                                     {"Ltgray", Rgb(100, 100, 100)},
                                                     {"Dkgray", Rgb(36, 36, 36)}}};
  return colours;
}

Color LogoColourByName(std::string_view name) {
  for (const LogoColour& c : LogoColours())
    if (EqualNoCase(c.shown, name)) return c.rgb;
  // No entry of the table is black, so this result can be told from every known colour.
  return Rgb(0, 0, 0);
}

bool ProfilesDiffer(const PlayerProfile& a, const PlayerProfile& b) {
  const ConfigRecord &x = a.config, &y = b.config;
  // The colour name is compared exactly: "orange" and "Orange" differ here although
  // LogoColourByName finds the same colour for both.
  if (a.logo != b.logo || a.logo_colour != b.logo_colour || x.name != y.name || x.model != y.model ||
      x.topcolor != y.topcolor || x.bottomcolor != y.bottomcolor || !SameOptions(x, y))
    return true;
  for (int i = 0; i < kKeySlots; ++i)
    if (x.keys[i].binding != y.keys[i].binding) return true;
  return false;
}

std::string ModelFromPath(std::string_view path) {
  size_t at = path.find("player");
  if (at == std::string_view::npos) return "scout";
  // Skips the six letters of "player" and one separator. For "models/player/hunter/hunter.bmp" at
  // is 7, start 14 and end 20, which gives "hunter".
  size_t start = at + 6 + 1;
  // A path ending in "player" puts start one past the size, where substr would throw. With a
  // trailing separator start equals the size, and the empty name becomes "scout" below.
  if (start > path.size()) return "scout";
  size_t end = path.find_first_of("/\\", start);
  std::string model(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  return model.empty() ? std::string("scout") : model;
}

PlayerProfile* Profile() { return g_profile.get(); }

void CreateProfile() {
  g_profile = std::make_unique<PlayerProfile>();
  g_profile->logo = ReadSettingText("Settings", "Logo", "None");
  g_profile->logo_colour = ReadSettingText("Settings", "Logo Color", "Orange");
  ResetConfigRecord(g_profile->config, KeyTableNames());
}

void DestroyProfile() { g_profile.reset(); }

void ApplyDefaultBindings(ConfigRecord& rec) {
  for (KeySlot& k : rec.keys) k.binding.clear();
  std::vector<std::pair<int, std::string>> binds;
  // The slots are already cleared, so a list that fails to load leaves the record without
  // bindings.
  if (!LoadDefaultBindings(binds)) return;
  // If a slot is listed twice, the later command wins.
  for (auto& [slot, command] : binds) rec.keys[size_t(slot)].binding = command;
}

bool LoadProfile() {
  if (!g_profile) return false;
  // Comes before the config record, which is read with the names of this table.
  if (!LoadKeyTable()) return false;
  g_profile->favourites_path = Launcher().game_dir + "/favsvrs.dat";
  LoadConfigRecord(g_profile->config, KeyTableNames(), CurrentConfigFile(), ApplyDefaultBindings);
  return true;
}

bool SaveProfileConfig() {
  if (!g_profile) return false;
  return WriteConfigRecord(g_profile->config, KeyTableNames(), CurrentConfigFile());
}

// The result reports the config file only.
bool SaveProfile() {
  if (!g_profile) return false;
  WriteSettingText("Settings", "Logo", g_profile->logo);
  WriteSettingText("Settings", "Logo Color", g_profile->logo_colour);
  return SaveProfileConfig();
}

void CarryPlayerSettings(const ConfigRecord& from, ConfigRecord& to) {
  to.name = from.name;
  to.topcolor = from.topcolor;
  to.bottomcolor = from.bottomcolor;
  to.rate = from.rate;
  // The mouse, the joystick, sound and picture are the player's machine.
  to.sensitivity = from.sensitivity;
  to.m_pitch = from.m_pitch;
  to.m_filter = from.m_filter;
  to.mouse_look = from.mouse_look;
  to.lookspring = from.lookspring;
  to.lookstrafe = from.lookstrafe;
  to.windowed_mouse = from.windowed_mouse;
  to.joystick = from.joystick;
  to.joystick_look = from.joystick_look;
  to.volume = from.volume;
  to.MP3Volume = from.MP3Volume;
  to.bgmvolume = from.bgmvolume;
  to.suitvolume = from.suitvolume;
  to.hisound = from.hisound;
  to.s_a3d = from.s_a3d;
  to.s_eax = from.s_eax;
  to.gamma = from.gamma;
  to.brightness = from.brightness;
  to.voice_scale = from.voice_scale;
  to.voice_modenable = from.voice_modenable;
  to.voice_forcemicrecord = from.voice_forcemicrecord;
}

bool ProfileFollowsGameDirectory() {
  if (!g_profile) return false;
  // Without a config.cfg the record stays as it is, bindings included, and is written out below.
  if (LoadFile("config.cfg")) {
    // The new game's file brings its bindings and game options; the
    // player stays who they were.
    const ConfigRecord player = g_profile->config;
    // Overwrites the config record, hence the copy taken before it.
    if (!LoadProfile()) return false;
    CarryPlayerSettings(player, g_profile->config);
  }
  WriteSettingText("Settings", "Last Game", Launcher().game_dir);
  return SaveProfileConfig();
}

bool ProfileFromLastGame() {
  if (!g_profile) return false;
  const std::string last = ReadSettingText("Settings", "Last Game", "");
  // The stored name becomes part of a path below, so it has to pass the directory name check
  // first.
  if (last.empty() || EqualNoCase(last, Launcher().game_dir) || !IsUsableGameDirName(last)) return false;
  // The launcher ended in another game: what the player set there (their
  // name, mouse, sound) is theirs here too.
  ConfigRecord there = g_profile->config;
  // Bindings are not among the carried settings, so no default bindings are supplied for this
  // temporary record.
  if (!LoadConfigRecord(there, KeyTableNames(), ConfigFileIn(UserFilePath(last)), nullptr)) return false;
  CarryPlayerSettings(there, g_profile->config);
  // From now on the stored name matches the current game, so a second call returns false above.
  WriteSettingText("Settings", "Last Game", Launcher().game_dir);
  return SaveProfileConfig();
}

// Works on the file alone: the record in memory is neither needed nor passed on.
bool SetConfigFileVariable(std::string_view name, std::string_view value, bool setinfo) {
  return SetConfigVariable(CurrentConfigFile(), KeyTableNames(), name, value, setinfo);
}

}  // namespace kv

// Names that come from a mod catalogue or a download (the catalogue's
// gamedir, remote file names, archive entries) become local paths and the
// engine's "-game" word. Everything here decides whether such a name may.
#pragma once
#include <string>
#include <string_view>

namespace kv {

inline constexpr size_t kModDirNameMax = 63;
inline constexpr size_t kRemoteNameMax = 255;
inline constexpr int kModPathDepthMax = 16;
inline constexpr size_t kModPathMax = 240;

// Letters, digits, '_' and '-', 1..63 characters, not starting with '-'.
bool IsPlainModDirName(std::string_view name);

// A directory name found on disk that may stand as the engine's "-game"
// word: letters, digits, '_', '-' and '.', not starting with '.', '-' or '+'.
bool IsUsableGameDirName(std::string_view name);

// One path component a server may name: not empty, not "." or "..", no
// separator, no control character, at most kRemoteNameMax bytes.
bool IsPlainComponent(std::string_view name);

// A relative path whose every component is plain ("\" counts as "/";
// empty components collapse). `out` gets it joined with "/". False for an
// absolute path, "..", more than kModPathDepthMax components or a result
// longer than kModPathMax.
bool CleanRelativePath(std::string_view path, std::string* out);

// The base game, the edition and the other folders the launcher ships.
bool IsLauncherDir(std::string_view name);

enum class ModDirCheck {
  kOk,
  kNotPlain,   // not a plain directory name
  kReserved,   // a folder of the launcher, or something on disk that is not a mod
};

// Whether a catalogue gamedir may be installed under `base_dir`. `disk_name`
// gets the existing directory's spelling, or the name in lower case for a
// new one.
ModDirCheck CheckModDir(const std::string& base_dir, std::string_view gamedir, std::string* disk_name);

// The spelling on disk of the directory `gamedir` under `base_dir`
// (compared without regard to case; a real directory, not a link), or ""
// when there is none.
std::string ModDiskName(const std::string& base_dir, std::string_view gamedir);

// True when `dir` holds a liblist.gam (any case) that describes a mod.
bool HoldsModDescription(const std::string& dir);

}  // namespace kv

// File names as the game data writes them: "\" or "/" between components,
// any mix of capitals ("TESSALY\\Maps\\Foo.BSP"). They are matched against
// the disk one component at a time, ignoring case.
#pragma once
#include <string>
#include <string_view>

namespace kv {

// "\" becomes "/"; runs of separators collapse to one.
std::string NormalizeSeparators(std::string_view path);

// Relative names are taken from the launcher's base directory
// (Launcher().base_dir; the process working directory when that is empty).
std::string FromBaseDir(std::string_view path);

// The on-disk spelling of `path` (after FromBaseDir). Components that exist
// are matched exactly first, then without regard to case; the components
// from the first one that does not exist on are kept as written, so the
// result is also the right name for creating a new file.
std::string ResolvePath(std::string_view path);

// True when the resolved path names an existing regular file or folder.
bool PathExists(std::string_view path);

// Case-insensitive comparison that treats "\" and "/" as the same.
bool SamePathName(std::string_view a, std::string_view b);

}  // namespace kv

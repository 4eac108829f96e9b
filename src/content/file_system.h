// The search path: game directories with their numbered pack archives,
// searched front to back the way the engine searches them. For a mod "opl"
// the order is: opl's loose files, opl's packs from the highest number
// down, tessaly's loose files, tessaly's packs from the highest number down.
// With a player's game folder (Launcher().user_dir) each directory's copy
// there, loose files and packs, stands in front of the shipped one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/file_layer.h"
#include "content/pack.h"

namespace kv {

inline constexpr const char* kBaseGameDir = "tessaly";
// The edition's own game directory: the game the launcher is started for.
inline constexpr const char* kEditionGameDir = "opl";

struct SearchPathEntry {
  bool base = false;
  std::string dir_path;             // base directory and name joined with "/"
  std::string dir_name;             // the name passed in (relative to the base directory)
  std::unique_ptr<PackFile> pack;   // set for an archive entry, else a directory entry
};

// Once per process: the base game directory, then the "-game" one if given.
void InitSearchPath();
bool SearchPathReady();
// A non-base directory first drops every earlier non-base entry. Packs
// "pak0.pak", "pak1.pak", ... are added until the first missing number.
// The current game directory (Launcher().game_dir) becomes `name`.
void AddGameDirectory(bool is_base, const std::string& base_dir, const std::string& name);
// Drops every non-base entry; the current game directory becomes "tessaly".
void ResetToBase();
// Drops everything (tests, and the end of the process).
void ShutdownSearchPath();
// Front to back.
std::vector<const SearchPathEntry*> SearchPath();
// Changes whenever the search path does (what is cached per file starts over).
uint64_t SearchPathGeneration();

// Where COM_FindFile found a file. For a loose file the handle is one of the
// nine slots (closed with CloseFileLocation); for a pack entry it is the
// archive's own handle, positioned at the entry, and stays open.
struct FileLocation {
  int slot = 0;                // 1..9 for loose files, 0 for pack entries
  std::FILE* file = nullptr;
  int64_t offset = 0;
  int64_t length = 0;
  const PackFile* pack = nullptr;
};
void CloseFileLocation(FileLocation* loc);

// The length of `name` and exactly one of: its location, or a new stream at
// its start. -1 when not found. Giving both or neither output is misuse and
// ends the process; so does a tenth concurrent handle.
int64_t COM_FindFile(std::string_view name, FileLocation* location, std::unique_ptr<ContentFile>* stream);

// The whole file through the search path, or nothing.
std::optional<std::string> LoadFile(std::string_view name);

// A whole file's bytes, for large files read once and dropped (skin
// bitmaps): mapped read-only from the file or archive where the system
// allows, which costs neither a copy nor fresh memory, else read.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool mapped() const { return map_ != nullptr; }

 private:
  friend std::optional<FileBytes> LoadFileBytes(std::string_view name);
  void Release();
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* map_ = nullptr;  // the mapping (page-aligned) when mapped
  size_t map_length_ = 0;
  std::string copy_;      // the bytes when read
};
std::optional<FileBytes> LoadFileBytes(std::string_view name);

// Relative paths are taken from the base directory; capitals and "\" are
// tolerated (see path_resolve.h).
bool FileExists(std::string_view path);
// The first existing "<dir>/<name>" over the directory entries in search
// order, else "tessaly/<name>"; returned with the write root in front (the
// player's game folder, else the base directory), ready to open or create.
std::string WritablePath(std::string_view name);
// `name` (relative to the game folders' root, e.g. "opl/config.cfg") in the
// player's game folder, else in the base directory: where every file the
// launcher writes goes. An absolute name stays as it is.
std::string UserFilePath(std::string_view name);
// `name` in the current game directory of the player's game folder.
std::string UserGameDirFile(std::string_view name);
// "maps/Foo.bsp" -> "Foo".
std::string FileBase(std::string_view path);
// Creates every folder named in `path` (everything before the last "/").
bool CreatePath(std::string_view path);

}  // namespace kv

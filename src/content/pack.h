// Pack archives ("pak0.pak", "pak1.pak", ... in a game directory): a
// 12-byte header ("PACK", directory offset, directory length) and a
// directory of 64-byte entries (56-byte name, position, length), all
// little-endian. An archive stays open for the whole process.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct PackEntry {
  std::string name;   // as stored, "/" between components
  uint32_t position = 0;
  uint32_t length = 0;
};

inline constexpr size_t kPackHeaderSize = 12;
inline constexpr size_t kPackEntrySize = 64;
inline constexpr size_t kPackNameSize = 56;
// Directories of this many bytes or more (over 4,096 files) are refused.
inline constexpr uint32_t kPackDirectoryLimit = 262208;

struct PackFile {
  std::string path;                  // archive path as opened
  std::FILE* handle = nullptr;       // open for the whole process
  std::vector<PackEntry> entries;

  PackFile() = default;
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;
  ~PackFile();

  // Index of the entry named `name` (case-insensitive, "\" matching "/"),
  // or -1. A linear scan.
  int Find(std::string_view name) const;
};

// Reads an archive image's header and directory. `image` holds at least
// the header; `directory` the bytes at the header's directory offset (may be
// the whole file, see below). `file_size` is the archive's size.
// Returns false with `why` set when the archive is unusable. Entries that
// point past the end of the file are dropped (noted in `why`, result true).
bool ParsePackHeader(const uint8_t* header, size_t size, uint64_t file_size, uint32_t* dir_offset,
                     uint32_t* dir_length, std::string* why);
bool ParsePackDirectory(const uint8_t* dir, size_t dir_length, uint64_t file_size,
                        std::vector<PackEntry>* entries, std::string* why);

// Opens and reads an archive; nullptr when it is missing or unusable. An
// archive that exists but is damaged is reported on standard error once.
std::unique_ptr<PackFile> LoadPack(const std::string& path);

}  // namespace kv

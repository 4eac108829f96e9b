/*
 * Opens pack archives and turns their directories into a list of entries that can be searched by
 * name. LoadPack reads the header, has ParsePackHeader check where the directory lies, reads that
 * block and passes it to ParsePackDirectory, which keeps the usable entries. File data is not read
 * here; the handle stays with the PackFile for later reads.
 */
#include "content/pack.h"

#include <cstring>
#include <iostream>

#include "content/byte_order.h"
#include "content/path_resolve.h"

namespace kv {

PackFile::~PackFile() {
  if (handle) std::fclose(handle);
}

int PackFile::Find(std::string_view name) const {
  // When two stored names match, the earlier entry wins.
  for (size_t i = 0; i < entries.size(); ++i)
    if (SamePathName(entries[i].name, name)) return static_cast<int>(i);
  return -1;
}

bool ParsePackHeader(const uint8_t* header, size_t size, uint64_t file_size, uint32_t* dir_offset,
                     uint32_t* dir_length, std::string* why) {
  if (size < kPackHeaderSize || std::memcmp(header, "PACK", 4) != 0) {
    *why = "not a pack archive";
    return false;
  }
  *dir_offset = ReadLE32(header + 4);
  *dir_length = ReadLE32(header + 8);
  // The limit is 4097 * 64, so a directory of 4096 entries (262144 bytes) still passes. It also
  // bounds the buffer LoadPack allocates.
  if (*dir_length >= kPackDirectoryLimit) {
    *why = "directory too large (more than 4096 files)";
    return false;
  }
  // Added in 64 bits: as 32-bit values, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and
  // pass.
  if (static_cast<uint64_t>(*dir_offset) + *dir_length > file_size) {
    *why = "directory lies past the end of the file";
    return false;
  }
  return true;
}

bool ParsePackDirectory(const uint8_t* dir, size_t dir_length, uint64_t file_size,
                        std::vector<PackEntry>* entries, std::string* why) {
  // Bytes after the last whole entry are ignored: a length of 100 gives one entry.
  size_t count = dir_length / kPackEntrySize;
  entries->clear();
  entries->reserve(count);
  size_t dropped = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = dir + i * kPackEntrySize;
    PackEntry entry;
    // The name need not be terminated inside its 56 bytes: never read past them.
    entry.name.assign(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), kPackNameSize));
    entry.position = ReadLE32(e + kPackNameSize);
    entry.length = ReadLE32(e + kPackNameSize + 4);
    if (entry.name.empty() || static_cast<uint64_t>(entry.position) + entry.length > file_size) {
      ++dropped;
      continue;
    }
    entries->push_back(std::move(entry));
  }
  if (dropped) *why = std::to_string(dropped) + " entries point past the end of the file and were skipped";
  return true;
}

std::unique_ptr<PackFile> LoadPack(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  auto pack = std::make_unique<PackFile>();
  pack->path = path;
  // From here the PackFile owns the handle, so each early return closes it.
  pack->handle = f;
  std::string why;
  uint8_t header[kPackHeaderSize];
  uint32_t offset = 0, length = 0;
  uint64_t size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long end = std::ftell(f);
    if (end > 0) size = static_cast<uint64_t>(end);
  }
  std::rewind(f);
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header &&
            ParsePackHeader(header, sizeof header, size, &offset, &length, &why);
  if (!ok && why.empty()) why = "too short for a pack header";
  std::vector<uint8_t> dir;
  if (ok) {
    dir.resize(length);
    ok = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
         (length == 0 || std::fread(dir.data(), 1, length, f) == length);
    if (!ok) why = "cannot read the directory";
  }
  if (ok) ok = ParsePackDirectory(dir.data(), dir.size(), size, &pack->entries, &why);
  // `why` can be set while ok is true, when entries were only skipped; the archive is then
  // reported but still used.
  if (!why.empty()) std::cerr << path << ": " << why << (ok ? "" : "; archive ignored") << "\n";
  if (!ok) return nullptr;
  return pack;
}

}  // namespace kv

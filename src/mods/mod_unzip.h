// Unpacking a downloaded mod archive with libzip, entry by entry. The whole
// archive is checked before the first byte is written: an entry that would
// leave the target directory, an absolute one, a link or a device, an
// encrypted one, sizes beyond the bounds, an expansion out of proportion
// with the packed size, or less free space than the archive needs refuse
// the archive whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kv {

struct UnzipLimits {
  uint64_t max_entry_bytes = 1ull << 30;
  // The largest custom games of this game family unpack to a few hundred MB.
  uint64_t max_total_bytes = 2ull << 30;
  int max_entries = 20000;
  // Game data packs at best some 10:1 (maps, models, sounds) and text some
  // 20:1; deflate reaches about 1000:1 only on long runs of one byte, which
  // is what an archive made to fill a disk holds. Entries and archives
  // below the floor are too small to matter.
  uint64_t max_ratio = 100;
  uint64_t ratio_floor_bytes = 1ull << 20;
  // Space left free on the target's file system after the unpacked size.
  uint64_t free_reserve_bytes = 64ull << 20;
};

enum class UnzipError {
  kNone,
  kOpen,        // not a zip archive, or damaged (detail: libzip's text)
  kEscapes,     // an entry outside the target (absolute, "..", drive, too deep or long)
  kLink,        // a symbolic link or a device entry
  kTooLarge,    // an entry or the total over its bound, or too many entries
  kUnreadable,  // encrypted, or a compression that cannot be read
  kCrc,         // the data of an entry does not match its checksum or size
  kWrite,       // the target cannot be written (detail: the system's text)
  kRatio,       // an entry or the archive expands out of proportion to its packed size
  kNoSpace,     // the target's file system has too little free space (detail: the figures)
  kCancelled,   // stopped by the caller
};

struct UnzipResult {
  UnzipError error = UnzipError::kNone;
  std::string entry;   // the entry concerned
  std::string detail;  // libzip's or the system's words
  uint64_t bytes = 0;  // written
  int files = 0;
  bool ok() const { return error == UnzipError::kNone; }
};

// Unpacking in steps, so a window can keep painting and offer Cancel
// between them. Open checks the whole archive; each Step writes up to a
// given number of bytes. What was written stays in `target` on failure:
// the caller unpacks into a staging folder of its own and removes it.
class ModUnzip {
 public:
  ModUnzip();
  ~ModUnzip();
  ModUnzip(const ModUnzip&) = delete;
  ModUnzip& operator=(const ModUnzip&) = delete;

  // False (see result()) when the archive is refused.
  bool Open(const std::string& zip_path, const std::string& target, const UnzipLimits& limits = {});
  bool OpenBuffer(const void* data, size_t size, const std::string& target, const UnzipLimits& limits = {});
  // Writes about `budget` bytes (at least one entry's start). False once
  // done or failed.
  bool Step(uint64_t budget);
  void Cancel();
  bool done() const;
  const UnzipResult& result() const;
  uint64_t total_bytes() const;  // declared, of the whole archive
  uint64_t written_bytes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Unpacks the archive at `zip_path` into the existing directory `target`.
UnzipResult UnzipMod(const std::string& zip_path, const std::string& target, const UnzipLimits& limits = {});
// The same for an archive held in memory (the fuzzer's way in).
UnzipResult UnzipModBuffer(const void* data, size_t size, const std::string& target,
                           const UnzipLimits& limits = {});

// The sentence for a failed result, from the text table.
std::string UnzipErrorText(const UnzipResult& r);

}  // namespace kv

// Unpacking a downloaded mod archive with libzip, entry by entry. The whole
// archive is checked before the first byte is written: an entry that would
// leave the target directory, an absolute one, a link or a device, an
// encrypted one, or sizes beyond the bounds refuse the archive whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

struct UnzipLimits {
  uint64_t max_entry_bytes = 1ull << 30;
  uint64_t max_total_bytes = 4ull << 30;
  int max_entries = 20000;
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
};

struct UnzipResult {
  UnzipError error = UnzipError::kNone;
  std::string entry;   // the entry concerned
  std::string detail;  // libzip's or the system's words
  uint64_t bytes = 0;  // written
  int files = 0;
  bool ok() const { return error == UnzipError::kNone; }
};

// Unpacks the archive at `zip_path` into the existing directory `target`.
UnzipResult UnzipMod(const std::string& zip_path, const std::string& target, const UnzipLimits& limits = {});
// The same for an archive held in memory (the fuzzer's way in).
UnzipResult UnzipModBuffer(const void* data, size_t size, const std::string& target,
                           const UnzipLimits& limits = {});

// The sentence for a failed result, from the text table.
std::string UnzipErrorText(const UnzipResult& r);

}  // namespace kv

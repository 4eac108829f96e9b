// Replacing a file as a whole (temporary file, flush, rename): the one
// facility lives in the platform layer; this is the name content and
// hosting code use for it.
#pragma once
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace kv {

// False (old file untouched, `error` set when given) when any step fails.
inline bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr) {
  return WriteFileAtomically(path, bytes, error);
}

}  // namespace kv

// Loads an engine module file: unscrambles and checks it, lays its sections
// out in the module block, binds its imports and its payload (the native
// object carried in section 0) and lets the engine fill an interface table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_api.h"

namespace kv {

struct LoadedModule {
  std::string name;
  void* handle = nullptr;             // the payload
  std::vector<void*> libraries;       // import libraries
  std::vector<void*> bound_imports;   // resolved import addresses, in directory order
  bool loaded() const { return handle != nullptr; }
};

// True for a plain file name: no directory parts, nothing hidden.
bool IsPlainModuleName(std::string_view name);

// Loads `name` from `dir` (the launcher's base directory). On success the
// table holds the engine's entries; on failure `table` and `mod` are
// untouched and `error` says why.
bool LoadModuleFile(const std::string& dir, std::string_view name, LoadedModule& mod, EngineInterface& table,
                    std::string* error);
// The same for bytes already read (scrambled, as in the file).
bool LoadModuleBytes(std::vector<uint8_t> bytes, std::string_view name, LoadedModule& mod, EngineInterface& table,
                     std::string* error);
void FreeModule(LoadedModule& mod);

// The laid-out image of the last load (kModuleBlockSize bytes), or nullptr.
const uint8_t* ModuleBlock();

}  // namespace kv

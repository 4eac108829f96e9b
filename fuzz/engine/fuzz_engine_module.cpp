// The module file reader: unscramble, header and section checks, layout,
// import directory and the export and entry names.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/module_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* block = static_cast<uint8_t*>(std::calloc(kv::kModuleBlockSize, 1));
  std::vector<uint8_t> bytes(data, data + size);
  kv::UnscrambleModule(bytes);
  kv::CheckModuleChecksum(bytes, nullptr);
  kv::ModuleHeader header;
  if (!kv::ParseModuleHeader(bytes, header, nullptr)) return 0;
  kv::LayOutModule(bytes, header, block);
  std::vector<kv::ModuleImport> imports;
  kv::ReadModuleImports(block, header, imports, nullptr);
  std::string name;
  kv::ReadImageString(block, header.image_base, header.export_address, 255, name);
  kv::ReadImageString(block, header.image_base, header.entry_address, 255, name);
  return 0;
}

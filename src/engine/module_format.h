// The engine module file: 68 lead bytes, then (scrambled) six header words,
// the section table and, inside the laid-out image, the import directory.
// The scrambler's seed and step and the header masks live here only; the
// builder tool and the loader both use them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

inline constexpr size_t kModuleLeadSize = 68;
inline constexpr size_t kModuleHeaderWords = 6;
inline constexpr size_t kSectionTableOffset = kModuleLeadSize + kModuleHeaderWords * 4;  // 92
inline constexpr size_t kSectionRecordSize = 20;
inline constexpr size_t kImportDescriptorSize = 20;
// The block the sections are laid out in: 64 MiB and 3,848 bytes.
inline constexpr size_t kModuleBlockSize = 67112712;
// Sanity limits for counts read from a file.
inline constexpr size_t kMaxModuleSections = 64;
inline constexpr size_t kMaxImportLibraries = 64;
inline constexpr size_t kMaxImportsPerLibrary = 4096;
inline constexpr size_t kMaxModuleFileSize = 64u << 20;

inline constexpr uint8_t kScrambleSeed = 0x6B;
inline constexpr uint8_t kScrambleStep = 0x35;
inline constexpr uint32_t kExportMask = 0x3A7C91E5u;
inline constexpr uint32_t kImageBaseMask = 0x5D2F0B63u;
inline constexpr uint32_t kImportMask = 0x17E4A8C9u;
inline constexpr uint32_t kEntryBias = 12;

// In place, from byte 68 to the end.
void ScrambleModule(std::span<uint8_t> bytes);
void UnscrambleModule(std::span<uint8_t> bytes);

struct ModuleSection {
  uint32_t address = 0;      // absolute destination
  uint32_t mem_size = 0;
  uint32_t file_size = 0;
  uint32_t file_offset = 0;
  uint32_t flags = 0;
};

struct ModuleHeader {
  uint32_t word0 = 0;           // ModuleChecksum of the file
  uint32_t image_base = 0;
  uint32_t export_address = 0;  // unmasked
  uint32_t entry_address = 0;   // without the bias
  uint32_t import_address = 0;  // unmasked; 0: no imports
  std::vector<ModuleSection> sections;
};

// Reads and checks the header and the section table of an unscrambled file:
// counts, every section inside the file and inside the block, no two
// sections overlapping in the file or in memory. False with a reason.
bool ParseModuleHeader(std::span<const uint8_t> plain, ModuleHeader& out, std::string* error);

// CRC-32 (the zip and PNG one) of an unscrambled file but header word 0,
// which holds it: a damaged payload would otherwise reach the system's
// loader, which trusts what it maps.
uint32_t ModuleChecksum(std::span<const uint8_t> plain);
// Word 0 against the checksum of the rest. False with a reason.
bool CheckModuleChecksum(std::span<const uint8_t> plain, std::string* error);

// Copies every section into `block` (kModuleBlockSize bytes, zero-filled by
// the caller) at its address minus the image base. Needs a checked header.
void LayOutModule(std::span<const uint8_t> plain, const ModuleHeader& header, uint8_t* block);

// A zero-terminated text at an absolute image address, at most max_len long.
bool ReadImageString(const uint8_t* block, uint32_t image_base, uint32_t address, size_t max_len,
                     std::string& out);

struct ModuleImport {
  std::string library;
  std::vector<std::string> names;     // "" for an ordinal
  std::vector<uint32_t> ordinals;     // valid where the name is empty
};

// Walks the import directory of a laid-out image, checking every address.
bool ReadModuleImports(const uint8_t* block, const ModuleHeader& header, std::vector<ModuleImport>& out,
                       std::string* error);

// What the builder tool puts into a module file.
struct ModuleBuildInput {
  std::vector<uint8_t> payload;   // the native object: section 0
  std::string export_name = "KV_GetEngineAPI";
  std::string entry_name = "KV_EngineEntry";
  std::vector<ModuleImport> imports;  // by name only
  uint32_t image_base = 0x10000000u;
  std::vector<std::vector<uint8_t>> extra_sections;  // laid out after the others
};

std::vector<uint8_t> BuildModule(const ModuleBuildInput& in);

// Little-endian word access.
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

}  // namespace kv

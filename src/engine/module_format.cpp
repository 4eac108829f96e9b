#include "engine/module_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kv {

// The key advances by the plain byte, not the stored one, so UnscrambleModule can follow the same
// key sequence. Each byte depends on all those before it past the lead, so a part of the file
// cannot be scrambled alone. The key wraps at 256: key 250 plus plain byte 10 gives 4 before the
// step is added.
void ScrambleModule(std::span<uint8_t> bytes) {
  uint8_t key = kScrambleSeed;
  for (size_t i = kModuleLeadSize; i < bytes.size(); ++i) {
    uint8_t plain = bytes[i];
    bytes[i] = uint8_t(plain ^ key);
    key = uint8_t(key + plain + kScrambleStep);
  }
}

void UnscrambleModule(std::span<uint8_t> bytes) {
  uint8_t key = kScrambleSeed;
  for (size_t i = kModuleLeadSize; i < bytes.size(); ++i) {
    uint8_t plain = uint8_t(bytes[i] ^ key);
    bytes[i] = plain;
    key = uint8_t(key + plain + kScrambleStep);
  }
}

namespace {

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

struct Range {
  uint64_t begin, end;
};

// Ranges are half-open, so 0-4096 and 4096-8192 only touch and pass. Once sorted by start, any
// overlap shows up between some pair of neighbours. Callers leave out empty ranges, since one
// lying inside another would count as an overlap.
bool AnyOverlap(std::vector<Range> r) {
  std::sort(r.begin(), r.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  for (size_t i = 1; i < r.size(); ++i)
    if (r[i].begin < r[i - 1].end) return true;
  return false;
}

// Offset of an absolute address range inside the block, or false.
bool BlockOffset(uint32_t image_base, uint32_t address, uint64_t size, uint64_t& offset) {
  if (address < image_base) return false;
  offset = uint64_t(address) - image_base;
  // The offset is tested first so that the subtraction cannot go below zero.
  return offset <= kModuleBlockSize && size <= kModuleBlockSize - offset;
}

}  // namespace

uint32_t ModuleChecksum(std::span<const uint8_t> plain) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i >= kModuleLeadSize && i < kModuleLeadSize + 4) continue;
    crc = table[(crc ^ plain[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

bool CheckModuleChecksum(std::span<const uint8_t> plain, std::string* error) {
  if (plain.size() < kModuleLeadSize + 4) return Fail(error, "file too short for the module header");
  if (ReadLe32(plain.data() + kModuleLeadSize) != ModuleChecksum(plain))
    return Fail(error, "the file is damaged (its checksum does not match)");
  return true;
}

// On failure out may be partly filled and must not be used.
bool ParseModuleHeader(std::span<const uint8_t> plain, ModuleHeader& out, std::string* error) {
  out = ModuleHeader{};
  if (plain.size() < kSectionTableOffset) return Fail(error, "file too short for the module header");
  if (plain.size() > kMaxModuleFileSize) return Fail(error, "file too large");
  const uint8_t* h = plain.data() + kModuleLeadSize;
  // Stored as the count less one, so 0 means one section and sections[0] exists in every accepted
  // header.
  uint32_t count_minus_one = ReadLe32(h + 4);
  out.word0 = ReadLe32(h);
  out.export_address = ReadLe32(h + 8) ^ kExportMask;
  out.image_base = ReadLe32(h + 12) ^ kImageBaseMask;
  uint32_t entry_word = ReadLe32(h + 16);
  out.import_address = ReadLe32(h + 20) ^ kImportMask;
  if (count_minus_one >= kMaxModuleSections) return Fail(error, "absurd section count");
  // The entry address is stored with the bias added; a smaller word would wrap in the subtraction.
  if (entry_word < kEntryBias) return Fail(error, "bad entry-point word");
  out.entry_address = entry_word - kEntryBias;
  size_t count = size_t(count_minus_one) + 1;
  size_t table_end = kSectionTableOffset + count * kSectionRecordSize;
  if (table_end > plain.size()) return Fail(error, "section table past the end of the file");

  std::vector<Range> in_file, in_memory;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = plain.data() + kSectionTableOffset + i * kSectionRecordSize;
    ModuleSection s{ReadLe32(r), ReadLe32(r + 4), ReadLe32(r + 8), ReadLe32(r + 12), ReadLe32(r + 16)};
    // LayOutModule clears mem_size bytes and then copies file_size bytes over them, so this keeps
    // the copy inside the section.
    if (s.file_size > s.mem_size) return Fail(error, "section larger in the file than in memory");
    if (s.file_size > 0) {
      // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
      // and pass.
      if (s.file_offset < table_end || uint64_t(s.file_offset) + s.file_size > plain.size())
        return Fail(error, "section data outside the file");
      in_file.push_back({s.file_offset, uint64_t(s.file_offset) + s.file_size});
    }
    uint64_t offset = 0;
    if (!BlockOffset(out.image_base, s.address, s.mem_size, offset)) return Fail(error, "section outside the image block");
    if (s.mem_size > 0) in_memory.push_back({offset, offset + s.mem_size});
    out.sections.push_back(s);
  }
  if (AnyOverlap(in_file)) return Fail(error, "sections overlap in the file");
  if (AnyOverlap(in_memory)) return Fail(error, "sections overlap in memory");
  if (out.sections[0].mem_size == 0) return Fail(error, "empty payload section");
  return true;
}

// Needs a header that ParseModuleHeader accepted for these same bytes. Clearing first makes the
// tail zero: 0x300 file bytes in a 0x1000 section leave 0xD00 zeros. Block bytes outside the
// sections are left as they were.
void LayOutModule(std::span<const uint8_t> plain, const ModuleHeader& header, uint8_t* block) {
  for (const ModuleSection& s : header.sections) {
    uint8_t* dst = block + (s.address - header.image_base);
    std::memset(dst, 0, s.mem_size);
    if (s.file_size) std::memcpy(dst, plain.data() + s.file_offset, s.file_size);
  }
}

bool ReadImageString(const uint8_t* block, uint32_t image_base, uint32_t address, size_t max_len,
                     std::string& out) {
  uint64_t offset = 0;
  if (!BlockOffset(image_base, address, 1, offset)) return false;
  const uint8_t* p = block + offset;
  // One byte more than max_len leaves room for the terminator, and the search stops at the block's
  // end.
  size_t room = std::min<uint64_t>(kModuleBlockSize - offset, max_len + 1);
  const void* nul = std::memchr(p, 0, room);
  if (!nul) return false;
  out.assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
  return true;
}

// The directory address is absolute, but the words found through it are relative to the image
// base. On failure out may hold the libraries read before the error.
bool ReadModuleImports(const uint8_t* block, const ModuleHeader& header, std::vector<ModuleImport>& out,
                       std::string* error) {
  out.clear();
  if (header.import_address == 0) return true;
  const uint32_t base = header.image_base;
  auto word_at = [&](uint64_t rva_abs, uint32_t& value) {
    uint64_t offset = 0;
    if (rva_abs > UINT32_MAX || !BlockOffset(base, uint32_t(rva_abs), 4, offset)) return false;
    value = ReadLe32(block + offset);
    return true;
  };
  for (size_t d = 0;; ++d) {
    // Strictly greater, because the closing empty descriptor takes an index too.
    if (d > kMaxImportLibraries) return Fail(error, "too many import libraries");
    uint64_t desc = uint64_t(header.import_address) + d * kImportDescriptorSize;
    uint32_t lib_name = 0, table = 0;
    if (!word_at(desc + 12, lib_name) || !word_at(desc + 16, table)) return Fail(error, "import directory outside the image");
    if (lib_name == 0) return true;
    ModuleImport imp;
    // A sum past 32 bits is clamped, so the cast cannot wrap it to a low address.
    if (!ReadImageString(block, base, uint32_t(std::min<uint64_t>(uint64_t(base) + lib_name, UINT32_MAX)), 255, imp.library) ||
        imp.library.empty())
      return Fail(error, "bad import library name");
    for (size_t i = 0;; ++i) {
      if (i >= kMaxImportsPerLibrary) return Fail(error, "too many imports");
      uint32_t w = 0;
      if (!word_at(uint64_t(base) + table + i * 4, w)) return Fail(error, "import address table outside the image");
      if (w == 0) break;
      // The top bit marks an import by number: 0x80000005 gives ordinal 5 and an empty name. Both
      // lists grow together, so the empty name, not the ordinal, tells the two kinds apart.
      if (w & 0x80000000u) {
        imp.names.emplace_back();
        imp.ordinals.push_back(w & 0x7FFFFFFFu);
        continue;
      }
      std::string name;
      uint64_t at = uint64_t(base) + w + 2;  // past the two-byte hint
      if (at > UINT32_MAX || !ReadImageString(block, base, uint32_t(at), 255, name) || name.empty())
        return Fail(error, "bad import name");
      imp.names.push_back(std::move(name));
      imp.ordinals.push_back(0);
    }
    out.push_back(std::move(imp));
  }
}

namespace {

size_t Align(size_t v, size_t a) { return (v + a - 1) / a * a; }

void PutString(std::vector<uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

}  // namespace

std::vector<uint8_t> BuildModule(const ModuleBuildInput& in) {
  const uint32_t base = in.image_base;
  const uint32_t payload_addr = base + 0x1000;
  const uint32_t rdata_addr = uint32_t(payload_addr + Align(std::max<size_t>(in.payload.size(), 1), 0x1000));

  // Read-only data: export and entry names, import directory, tables, names.
  std::vector<uint8_t> rdata;
  PutString(rdata, in.export_name);
  uint32_t entry_name_at = uint32_t(rdata.size());
  PutString(rdata, in.entry_name);
  rdata.resize(Align(rdata.size(), 4));
  uint32_t dir_at = uint32_t(rdata.size());
  rdata.resize(rdata.size() + (in.imports.size() + 1) * kImportDescriptorSize);
  auto rva = [&](size_t off) { return uint32_t(rdata_addr - base + off); };
  for (size_t d = 0; d < in.imports.size(); ++d) {
    const ModuleImport& imp = in.imports[d];
    size_t n = imp.names.size();
    size_t names_at = rdata.size();
    size_t addrs_at = names_at + (n + 1) * 4;
    rdata.resize(addrs_at + (n + 1) * 4);
    for (size_t i = 0; i < n; ++i) {
      rdata.resize(Align(rdata.size(), 2));
      uint32_t hint_at = rva(rdata.size());
      rdata.push_back(uint8_t(i));
      rdata.push_back(uint8_t(i >> 8));
      PutString(rdata, imp.names[i]);
      WriteLe32(rdata.data() + names_at + i * 4, hint_at);
      WriteLe32(rdata.data() + addrs_at + i * 4, hint_at);
    }
    uint32_t lib_at = rva(rdata.size());
    PutString(rdata, imp.library);
    rdata.resize(Align(rdata.size(), 4));
    uint8_t* desc = rdata.data() + dir_at + d * kImportDescriptorSize;
    WriteLe32(desc + 0, rva(names_at));
    WriteLe32(desc + 12, lib_at);
    WriteLe32(desc + 16, rva(addrs_at));
  }

  std::vector<const std::vector<uint8_t>*> bodies{&in.payload, &rdata};
  for (const auto& extra : in.extra_sections) bodies.push_back(&extra);
  const size_t count = bodies.size();

  std::vector<uint8_t> file(kSectionTableOffset + count * kSectionRecordSize, 0);
  static const char kLead[] = "Korvane engine module";
  std::memcpy(file.data(), kLead, sizeof kLead);
  uint32_t addr = payload_addr;
  for (size_t i = 0; i < count; ++i) {
    const auto& body = *bodies[i];
    if (i == 1) addr = rdata_addr;
    file.resize(Align(file.size(), 16));
    uint32_t offset = uint32_t(file.size());
    file.insert(file.end(), body.begin(), body.end());
    uint32_t mem = uint32_t(Align(std::max<size_t>(body.size(), 1), 0x1000));
    uint8_t* rec = file.data() + kSectionTableOffset + i * kSectionRecordSize;
    WriteLe32(rec + 0, addr);
    WriteLe32(rec + 4, mem);
    WriteLe32(rec + 8, uint32_t(body.size()));
    WriteLe32(rec + 12, body.empty() ? 0 : offset);
    WriteLe32(rec + 16, i == 0 ? 0x60000020u : 0x40000040u);
    addr += mem;
  }
  uint8_t* h = file.data() + kModuleLeadSize;
  WriteLe32(h + 0, 0);
  WriteLe32(h + 4, uint32_t(count - 1));
  WriteLe32(h + 8, rdata_addr ^ kExportMask);
  WriteLe32(h + 12, base ^ kImageBaseMask);
  WriteLe32(h + 16, rdata_addr + entry_name_at + kEntryBias);
  WriteLe32(h + 20, (rdata_addr + dir_at) ^ kImportMask);
  WriteLe32(h + 0, ModuleChecksum(file));
  ScrambleModule(file);
  return file;
}

}  // namespace kv

/*
 * Checks the module container from both ends: a sample module is built in memory, unscrambled,
 * parsed, laid out in a block of kModuleBlockSize bytes and read back. The order matters, since
 * the header parser and the checksum take unscrambled bytes, the layout needs the parsed header,
 * and the import and string readers work on the laid-out block. The refusal tests start from the
 * same good module and damage one thing at a time, so a failure points at the rule concerned. The
 * last test drives the kvmodule program through files instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/module_format.h"

namespace kv {
namespace {

// Values step by 7 modulo 256, and as 7 is odd none recurs within 256 bytes, so data shifted by a
// few bytes does not match by chance. Bytes(3, 250) gives 250, 1, 8.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// Once built this makes three sections: the payload is section 0 and the extra one is section 2.
// Names and ordinals run in parallel, one ordinal for each name.
ModuleBuildInput SampleInput() {
  ModuleBuildInput in;
  in.payload = Bytes(5000, 3);
  in.extra_sections.push_back(Bytes(100, 9));
  ModuleImport imp;
  imp.library = "libc.so.6";
  imp.names = {"sendto", "recvfrom"};
  imp.ordinals = {0, 0};
  in.imports.push_back(imp);
  return in;
}

// Takes the file by value, so the unscrambling in place works on a copy.
std::vector<uint8_t> Plain(std::vector<uint8_t> file) {
  UnscrambleModule(file);
  return file;
}

TEST(ModuleFormat, ScramblerRollsFromByte68AndInverts) {
  std::vector<uint8_t> data(200, 0x41);
  auto copy = data;
  ScrambleModule(data);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 68, copy.begin()));
  EXPECT_NE(data[68], data[69]);  // same plain bytes, different keys
  UnscrambleModule(data);
  EXPECT_EQ(data, copy);
}

TEST(ModuleFormat, BuiltModuleGivesItsSectionsBackByteForByte) {
  ModuleBuildInput in = SampleInput();
  std::vector<uint8_t> plain = Plain(BuildModule(in));
  ModuleHeader h;
  std::string error;
  ASSERT_TRUE(ParseModuleHeader(plain, h, &error)) << error;
  ASSERT_EQ(h.sections.size(), 3u);
  std::vector<uint8_t> block(kModuleBlockSize);
  LayOutModule(plain, h, block.data());
  // Section addresses include the image base, which is taken off to get an offset into the block.
  // Just file_size bytes are compared, because a section may be larger in memory than in the file.
  auto section = [&](size_t i) {
    const uint8_t* p = block.data() + (h.sections[i].address - h.image_base);
    return std::vector<uint8_t>(p, p + h.sections[i].file_size);
  };
  EXPECT_EQ(section(0), in.payload);
  EXPECT_EQ(section(2), in.extra_sections[0]);
  // Memory beyond the file part of a section is zero.
  EXPECT_EQ(block[h.sections[0].address - h.image_base + in.payload.size()], 0);

  std::vector<ModuleImport> imports;
  ASSERT_TRUE(ReadModuleImports(block.data(), h, imports, &error)) << error;
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].library, "libc.so.6");
  EXPECT_EQ(imports[0].names, in.imports[0].names);
  std::string name;
  // The export and entry addresses lead to names stored in the image. SampleInput sets neither
  // name, so both come from BuildModule itself.
  ASSERT_TRUE(ReadImageString(block.data(), h.image_base, h.export_address, 255, name));
  EXPECT_EQ(name, "KV_GetEngineAPI");
  ASSERT_TRUE(ReadImageString(block.data(), h.image_base, h.entry_address, 255, name));
  EXPECT_EQ(name, "KV_EngineEntry");
}

// Edits the unscrambled section table of a good module.
struct Tamper {
  const char* what;
  void (*edit)(std::vector<uint8_t>& plain);
};

// In a record the edits below use offset 0 for the address, 4 for the size in memory and 12 for
// the offset in the file. The pointer holds only until the vector is resized.
uint8_t* Record(std::vector<uint8_t>& p, size_t i) { return p.data() + kSectionTableOffset + i * kSectionRecordSize; }

TEST(ModuleFormat, BadHeadersAreRefused) {
  // The offset overflow case needs a check that cannot wrap: 0xFFFFFFF0 plus the 5000 bytes of
  // section 0 is 4984 in 32 bits, which would look like a place inside the file.
  const Tamper cases[] = {
      {"truncated header", [](std::vector<uint8_t>& p) { p.resize(80); }},
      {"truncated section table", [](std::vector<uint8_t>& p) { p.resize(kSectionTableOffset + 30); }},
      {"absurd count", [](std::vector<uint8_t>& p) { WriteLe32(p.data() + 72, 0xFFFFFFFFu); }},
      {"count past the end", [](std::vector<uint8_t>& p) { WriteLe32(p.data() + 72, 60); }},
      {"section past the end of the file",
       [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 1) + 12, uint32_t(p.size() - 10)); }},
      {"offset overflow", [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 0) + 12, 0xFFFFFFF0u); }},
      {"overlap in the file",
       [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 2) + 12, ReadLe32(Record(p, 0) + 12)); }},
      {"overlap in memory", [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 1), ReadLe32(Record(p, 0)) + 16); }},
      {"below the image base", [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 1), 0x100); }},
      {"past the block", [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 1) + 4, 0x7FFFFFFFu); }},
      {"more in the file than in memory", [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 2) + 4, 10); }},
      {"section table inside data", [](std::vector<uint8_t>& p) { WriteLe32(Record(p, 0) + 12, 0); }},
  };
  const std::vector<uint8_t> good = Plain(BuildModule(SampleInput()));
  for (const Tamper& t : cases) {
    std::vector<uint8_t> plain = good;
    t.edit(plain);
    ModuleHeader h;
    std::string error;
    EXPECT_FALSE(ParseModuleHeader(plain, h, &error)) << t.what;
    EXPECT_FALSE(error.empty()) << t.what;
  }
}

TEST(ModuleFormat, ChecksumFindsEverySingleByteChange) {
  const std::vector<uint8_t> good = Plain(BuildModule(SampleInput()));
  EXPECT_TRUE(CheckModuleChecksum(good, nullptr));
  // Probes at most 97 positions, starting with byte 0. The added 1 keeps the step above zero for
  // small files; 10000 bytes would give a step of 104.
  for (size_t at = 0; at < good.size(); at += good.size() / 97 + 1) {
    std::vector<uint8_t> plain = good;
    plain[at] ^= 0x01;
    std::string error;
    EXPECT_FALSE(CheckModuleChecksum(plain, &error)) << at;
    EXPECT_NE(error.find("checksum"), std::string::npos) << at;
  }
}

TEST(ModuleFormat, ImportDirectoryOutsideTheImageIsRefused) {
  std::vector<uint8_t> plain = Plain(BuildModule(SampleInput()));
  ModuleHeader h;
  ASSERT_TRUE(ParseModuleHeader(plain, h, nullptr));
  std::vector<uint8_t> block(kModuleBlockSize);
  LayOutModule(plain, h, block.data());
  std::vector<ModuleImport> imports;
  // The header is changed after it was parsed, so the reader has to check the address itself. Here
  // the start is still inside the block, but only 8 bytes remain; the next address is so close to
  // 2^32 that adding to it in 32 bits can wrap.
  h.import_address = h.image_base + uint32_t(kModuleBlockSize) - 8;
  EXPECT_FALSE(ReadModuleImports(block.data(), h, imports, nullptr));
  h.import_address = 0xFFFFFFF0u;
  EXPECT_FALSE(ReadModuleImports(block.data(), h, imports, nullptr));
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ModuleFormat, KvmoduleToolRoundTrips) {
  std::string dir = testing::TempDir();
  std::string payload = dir + "/payload.bin", extra = dir + "/extra.bin", module = dir + "/m.dll";
  std::string out0 = dir + "/out0.bin", out2 = dir + "/out2.bin";
  std::vector<uint8_t> p = Bytes(7777, 1), e = Bytes(333, 5);
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the tool opens it.
  std::ofstream(payload, std::ios::binary).write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
  std::ofstream(extra, std::ios::binary).write(reinterpret_cast<const char*>(e.data()), std::streamsize(e.size()));
  std::string tool = std::string(KV_BIN_DIR) + "/kvmodule";
  ASSERT_EQ(std::system((tool + " build -o " + module + " --payload " + payload + " --section " + extra +
                         " --import libc.so.6:sendto").c_str()), 0);
  ASSERT_EQ(std::system((tool + " extract " + module + " 0 " + out0).c_str()), 0);
  ASSERT_EQ(std::system((tool + " extract " + module + " 2 " + out2).c_str()), 0);
  EXPECT_EQ(ReadAll(out0), p);
  EXPECT_EQ(ReadAll(out2), e);
  // The payload is no module, so listing it must end with a failure status.
  EXPECT_NE(std::system((tool + " list " + payload + " >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
}  // namespace kv

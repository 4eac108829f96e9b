/*
 * Runs the module loader against the built sw.dll and hw.dll, and against modules assembled in
 * memory with BuildModule. LoadModuleFile starts from a base directory and a name, LoadModuleBytes
 * from bytes already read; both fill a LoadedModule and an EngineInterface table and report
 * success as a bool. After a failed load the tests check that the outputs still hold what they
 * held before. After a successful one they give the module back with FreeModule.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/module_format.h"
#include "engine/module_loader.h"

namespace kv {
namespace {

// A path that cannot be opened gives an empty vector instead of an error, so a caller that depends
// on the bytes has to check for that itself.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ModuleLoader, LoadsTheSoftwareEngineAndLaysOutItsPayload) {
  LoadedModule mod;
  EngineInterface table{};
  std::string error;
  ASSERT_TRUE(LoadModuleFile(KV_GAME_DIR, "sw.dll", mod, table, &error)) << error;
  EXPECT_EQ(table.version, kInterfaceVersion);
  EXPECT_EQ(table.size, kInterfaceSize);
  EXPECT_NE(table.Initialise, nullptr);
  EXPECT_NE(table.Frame, nullptr);
  EXPECT_EQ(mod.bound_imports.size(), 5u);
  // The laid-out payload is the native object the build made, byte for byte.
  std::vector<uint8_t> so = ReadAll(std::string(KV_ENGINES_DIR) + "/libsw_engine_payload.so");
  ASSERT_FALSE(so.empty());
  const uint8_t* block = ModuleBlock();
  ASSERT_NE(block, nullptr);
  // The payload is expected 0x1000 bytes into the block, and only so.size() bytes are compared, so
  // whatever follows it is left unchecked.
  EXPECT_EQ(std::vector<uint8_t>(block + 0x1000, block + 0x1000 + so.size()), so);
  FreeModule(mod);
  EXPECT_FALSE(mod.loaded());
}

TEST(ModuleLoader, OnlyPlainNamesFromTheBaseDirectory) {
  // "game/sw.dll" stays below the base directory and is still refused: a separator of either kind
  // is enough.
  for (const char* name : {"", "../sw.dll", "/etc/passwd", "game/sw.dll", ".hidden", "a\\b.dll"}) {
    LoadedModule mod;
    EngineInterface table{};
    std::string error;
    EXPECT_FALSE(LoadModuleFile(KV_GAME_DIR, name, mod, table, &error)) << name;
    EXPECT_EQ(table.Frame, nullptr);
  }
  LoadedModule mod;
  EngineInterface table{};
  EXPECT_FALSE(LoadModuleFile("", "sw.dll", mod, table, nullptr));  // never the file system root
}

TEST(ModuleLoader, FailuresLeaveTableAndModuleUntouched) {
  ModuleBuildInput garbage;
  // 4096 equal bytes carry no ELF header, so the module around them is well formed and the failure
  // comes from loading the payload.
  garbage.payload = std::vector<uint8_t>(4096, 0x90);
  ModuleBuildInput missing_import;
  missing_import.payload = ReadAll(std::string(KV_ENGINES_DIR) + "/libsw_engine_payload.so");
  missing_import.imports.push_back({"libc.so.6", {"no_such_function_here"}, {0}});
  // Copying the earlier input keeps the real payload, which leaves the import list or the export
  // name as the one thing wrong in each case.
  ModuleBuildInput missing_library = missing_import;
  missing_library.imports = {{"libno-such-library.so.9", {"x"}, {0}}};
  ModuleBuildInput wrong_export = missing_import;
  wrong_export.imports.clear();
  wrong_export.export_name = "NotThere";
  std::vector<uint8_t> truncated = BuildModule(wrong_export);
  truncated.resize(truncated.size() / 2);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"payload will not load", BuildModule(garbage)},
               {"missing import", BuildModule(missing_import)},
               {"missing library", BuildModule(missing_library)},
               {"missing export", BuildModule(wrong_export)},
               {"truncated", truncated},
               {"empty", {}}};
  for (Case& c : cases) {
    LoadedModule mod;
    EngineInterface table{};
    // A value other than zero shows the difference between a table left alone and one that was
    // cleared.
    table.version = 77;
    std::string error;
    EXPECT_FALSE(LoadModuleBytes(c.bytes, "bad.dll", mod, table, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(table.version, 77) << c.what;
    EXPECT_FALSE(mod.loaded()) << c.what;
  }
}

TEST(ModuleLoader, EachLoadBindsItsOwnPayload) {
  // An engine that is still resident must not be handed back for another
  // module whose payload file happens to get the same descriptor number.
  LoadedModule first;
  EngineInterface first_table{};
  ASSERT_TRUE(LoadModuleFile(KV_GAME_DIR, "sw.dll", first, first_table, nullptr));
  ModuleBuildInput garbage;
  garbage.payload = std::vector<uint8_t>(4096, 0x90);
  LoadedModule second;
  EngineInterface table{};
  std::string error;
  EXPECT_FALSE(LoadModuleBytes(BuildModule(garbage), "bad.dll", second, table, &error));
  EXPECT_FALSE(second.loaded());
  LoadedModule third;
  ASSERT_TRUE(LoadModuleFile(KV_GAME_DIR, "hw.dll", third, table, &error)) << error;
  // Both modules are still loaded here; after a FreeModule the same handle value could come up
  // again and the comparison would mean nothing.
  EXPECT_NE(third.handle, first.handle);
  FreeModule(third);
  FreeModule(first);
}

}  // namespace
}  // namespace kv

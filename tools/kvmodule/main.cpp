// kvmodule: makes engine module files from a native shared object, lists
// them and takes their sections out again.
//
//   kvmodule build -o OUT --payload FILE [--import LIB:SYM,SYM]... [--section FILE]... [--base HEX]
//   kvmodule list FILE
//   kvmodule extract FILE INDEX OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/module_format.h"

namespace {

using kv::ModuleBuildInput;

// Measures the file by seeking to its end, then reads it in one go. A file above
// kMaxModuleFileSize is refused before memory is taken for it, and a failed tellg gives -1, which
// the size test catches. Payloads and extra sections are held to the same limit as modules.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size_t(size) > kv::kMaxModuleFileSize) return false;
  in.seekg(0);
  out.resize(size_t(size));
  // A short read sets the stream's fail state, so it is reported as false; out has its full size
  // by then and must not be used.
  return bool(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Writes to a temporary name first, so the old file at path stays in place until the rename. The
// temporary file lies in the same directory because rename cannot cross file systems.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::string temp = path + ".tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the file is renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(data), std::streamsize(size))) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Returns the exit code for bad arguments, so a caller can print the help and leave in one
// statement. Work that fails returns 1 instead.
int Usage() {
  std::fprintf(stderr,
               "usage: kvmodule build -o OUT --payload FILE [--import LIB:SYM,SYM]... [--section FILE]... [--base HEX]\n"
               "       kvmodule list FILE\n"
               "       kvmodule extract FILE INDEX OUT\n");
  return 2;
}

int Build(int argc, char** argv) {
  ModuleBuildInput in;
  std::string out_path, payload_path;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Options come in pairs, so a last word standing alone is a usage error, whatever it is.
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "-o") {
      out_path = v;
    } else if (a == "--payload") {
      payload_path = v;
    } else if (a == "--base") {
      // Base 16 takes the number with or without 0x: 400000 and 0x400000 mean the same.
      in.image_base = uint32_t(std::strtoul(v.c_str(), nullptr, 16));
    } else if (a == "--section") {
      std::vector<uint8_t> bytes;
      if (!ReadFile(v, bytes)) {
        std::fprintf(stderr, "kvmodule: cannot read %s\n", v.c_str());
        return 1;
      }
      in.extra_sections.push_back(std::move(bytes));
    } else if (a == "--import") {
      size_t colon = v.find(':');
      // The library name may not be empty, but the symbol list may: "LIB:" adds an import without
      // names.
      if (colon == std::string::npos || colon == 0) return Usage();
      kv::ModuleImport imp;
      imp.library = v.substr(0, colon);
      std::string names = v.substr(colon + 1);
      // The <= lets the loop reach the piece after the last comma. For "a,b" it takes a at 0 and b
      // at 2, then at becomes 4 and ends it. Empty pieces, as in "a,,b", are skipped.
      for (size_t at = 0; at <= names.size();) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos) comma = names.size();
        if (comma > at) {
          imp.names.push_back(names.substr(at, comma - at));
          // Keeps ordinals the same length as names, one entry for each symbol.
          imp.ordinals.push_back(0);
        }
        at = comma + 1;
      }
      in.imports.push_back(std::move(imp));
    } else {
      return Usage();
    }
  }
  if (out_path.empty() || payload_path.empty()) return Usage();
  if (!ReadFile(payload_path, in.payload)) {
    std::fprintf(stderr, "kvmodule: cannot read %s\n", payload_path.c_str());
    return 1;
  }
  std::vector<uint8_t> file = kv::BuildModule(in);
  if (!WriteFile(out_path, file.data(), file.size())) {
    std::fprintf(stderr, "kvmodule: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

// The first step of both list and extract. The bytes are unscrambled in place before the header is
// parsed, so the header's offsets refer to plain as it is left here. Errors are printed here, and
// callers only return 1.
bool Open(const std::string& path, std::vector<uint8_t>& plain, kv::ModuleHeader& header) {
  std::string error;
  if (!ReadFile(path, plain)) {
    std::fprintf(stderr, "kvmodule: cannot read %s\n", path.c_str());
    return false;
  }
  kv::UnscrambleModule(plain);
  if (!kv::ParseModuleHeader(plain, header, &error)) {
    std::fprintf(stderr, "kvmodule: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

int List(const std::string& path) {
  std::vector<uint8_t> plain;
  kv::ModuleHeader h;
  if (!Open(path, plain, h)) return 1;
  std::printf("image base 0x%08x  export 0x%08x  entry 0x%08x  imports 0x%08x\n", h.image_base, h.export_address,
              h.entry_address, h.import_address);
  // A mismatch does not stop the listing: sections and imports are still printed, and only the
  // exit code at the end turns to 1.
  const bool intact = kv::CheckModuleChecksum(plain, nullptr);
  std::printf("checksum 0x%08x %s\n", h.word0, intact ? "(matches)" : "(does not match: the file is damaged)");
  for (size_t i = 0; i < h.sections.size(); ++i) {
    const auto& s = h.sections[i];
    std::printf("section %zu: address 0x%08x memory %u file %u at %u flags 0x%08x\n", i, s.address, s.mem_size,
                s.file_size, s.file_offset, s.flags);
  }
  // Imports are read from the module as it lies in memory, not from the file bytes, so the block
  // must be laid out before ReadModuleImports.
  std::vector<uint8_t> block(kv::kModuleBlockSize);
  kv::LayOutModule(plain, h, block.data());
  std::vector<kv::ModuleImport> imports;
  std::string error;
  if (!kv::ReadModuleImports(block.data(), h, imports, &error)) {
    std::fprintf(stderr, "kvmodule: %s\n", error.c_str());
    return 1;
  }
  for (const auto& imp : imports) {
    std::printf("import %s:", imp.library.c_str());
    for (const auto& n : imp.names) std::printf(" %s", n.c_str());
    std::printf("\n");
  }
  return intact ? 0 : 1;
}

int Extract(const std::string& path, const std::string& index, const std::string& out) {
  std::vector<uint8_t> plain;
  kv::ModuleHeader h;
  if (!Open(path, plain, h)) return 1;
  size_t i = size_t(std::strtoul(index.c_str(), nullptr, 10));
  // Indexes count from 0, as list prints them.
  if (i >= h.sections.size()) {
    std::fprintf(stderr, "kvmodule: no section %s\n", index.c_str());
    return 1;
  }
  const auto& s = h.sections[i];
  // Writes the section's stored bytes from the unscrambled copy, file_size of them, not the size
  // it takes in memory.
  return WriteFile(out, plain.data() + s.file_offset, s.file_size) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "build") return Build(argc, argv);
  // list and extract need an exact argument count, while build checks its own options; anything
  // else ends in the usage text.
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
  return Usage();
}

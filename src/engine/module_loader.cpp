#include "engine/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "engine/module_format.h"

namespace kv {

namespace {

// One block for the whole process, shared by successive loads without a lock. A load that fails
// after laying out its sections still leaves its image here.
uint8_t* g_block = nullptr;

// A fresh zero-filled block for every load; the pages cost nothing until touched.
uint8_t* FreshBlock() {
  // Pointers obtained earlier from ModuleBlock() dangle from here on, even if the new load goes on
  // to fail.
  if (g_block) munmap(g_block, kModuleBlockSize);
  void* p = mmap(nullptr, kModuleBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  g_block = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  return g_block;
}

// Returns false so that callers can write "return Fail(...)"; a null `error` drops the reason.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The payload is closed before the libraries it may still use. The reset clears every handle, so a
// second call closes nothing twice.
void CloseAll(LoadedModule& m) {
  if (m.handle) dlclose(m.handle);
  for (void* lib : m.libraries) dlclose(lib);
  m = LoadedModule{};
}

// Writes the payload to an anonymous in-memory file and maps it from there,
// so nothing is ever loaded from a path outside the launcher's control.
void* OpenPayload(const uint8_t* data, size_t size, std::string_view name, std::string* error) {
  std::string label(name);
  int fd = memfd_create(label.c_str(), MFD_CLOEXEC);
  if (fd < 0) {
    Fail(error, "cannot create the payload file");
    return nullptr;
  }
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so `done` advances by what was written and the rest
    // follows in the next round.
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      Fail(error, "cannot write the payload file");
      return nullptr;
    }
    done += size_t(n);
  }
  // The loader knows objects by the name they were opened under. An earlier
  // payload whose memory file had this descriptor number may still be
  // resident (objects with unique symbols are never unloaded), and opening
  // the same name would hand back that engine instead of this one.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  // RTLD_NOLOAD finds an object only if it is already resident, and takes a reference that dlclose
  // gives back. The descriptor then moves to a higher number, which changes the name: if 7 is
  // taken, the copy is at least 8. After 64 moves the search gives up.
  for (int tries = 0; void* stale = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD); ++tries) {
    dlclose(stale);
    int other = tries < 64 ? fcntl(fd, F_DUPFD_CLOEXEC, fd + 1) : -1;
    close(fd);
    if (other < 0) {
      Fail(error, "no free descriptor for the payload file");
      return nullptr;
    }
    fd = other;
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  // RTLD_NOW makes an unresolved function fail here, with a reason, and not at its first call. The
  // mapping outlives the descriptor, which is closed either way.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (!handle) {
    const char* why = dlerror();
    Fail(error, std::string("payload will not load: ") + (why ? why : "unknown"));
  }
  return handle;
}

}  // namespace

bool IsPlainModuleName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  // The cast matters where char is signed: UTF-8 bytes above 127 would be negative and fail the
  // control character test.
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

const uint8_t* ModuleBlock() { return g_block; }

bool LoadModuleFile(const std::string& dir, std::string_view name, LoadedModule& mod, EngineInterface& table,
                    std::string* error) {
  if (!IsPlainModuleName(name)) return Fail(error, "not a module name");
  if (dir.empty()) return Fail(error, "no base directory");
  std::ifstream in(dir + "/" + std::string(name), std::ios::binary);
  if (!in) return Fail(error, "module file not found");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // tellg gives -1 on failure; both bounds are tested before the size is used to allocate memory.
  if (size < 0 || size_t(size) > kMaxModuleFileSize) return Fail(error, "module file size out of range");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Fail(error, "module file cannot be read");
  return LoadModuleBytes(std::move(bytes), name, mod, table, error);
}

bool LoadModuleBytes(std::vector<uint8_t> bytes, std::string_view name, LoadedModule& mod, EngineInterface& table,
                     std::string* error) {
  UnscrambleModule(bytes);
  ModuleHeader header;
  // The layout is checked first, for the more telling reason.
  if (!ParseModuleHeader(bytes, header, error)) return false;
  if (!CheckModuleChecksum(bytes, error)) return false;
  uint8_t* block = FreshBlock();
  if (!block) return Fail(error, "no memory for the module block");
  LayOutModule(bytes, header, block);
  bytes.clear();
  bytes.shrink_to_fit();

  std::vector<ModuleImport> imports;
  if (!ReadModuleImports(block, header, imports, error)) return false;
  std::string export_name, entry_name;
  if (!ReadImageString(block, header.image_base, header.export_address, 255, export_name) || export_name.empty())
    return Fail(error, "bad export address");
  if (!ReadImageString(block, header.image_base, header.entry_address, 255, entry_name) || entry_name.empty())
    return Fail(error, "bad entry-point address");

  LoadedModule m;
  m.name = std::string(name);
  for (const ModuleImport& imp : imports) {
    if (!IsPlainModuleName(imp.library)) {
      CloseAll(m);
      return Fail(error, "import library is not a plain name: " + imp.library);
    }
    void* lib = dlopen(imp.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      CloseAll(m);
      return Fail(error, "import library not found: " + imp.library);
    }
    m.libraries.push_back(lib);
    for (size_t i = 0; i < imp.names.size(); ++i) {
      void* sym = imp.names[i].empty() ? nullptr : dlsym(lib, imp.names[i].c_str());
      if (!sym) {
        CloseAll(m);
        return Fail(error, "import not found: " + imp.library + " " +
                               (imp.names[i].empty() ? "#" + std::to_string(imp.ordinals[i]) : imp.names[i]));
      }
      m.bound_imports.push_back(sym);
    }
  }

  const ModuleSection& payload = header.sections[0];
  m.handle = OpenPayload(block + (payload.address - header.image_base), payload.file_size, name, error);
  if (!m.handle) {
    CloseAll(m);
    return false;
  }
  auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(m.handle, entry_name.c_str()));
  auto exported = reinterpret_cast<ModuleExportFn>(dlsym(m.handle, export_name.c_str()));
  if (!entry || !exported) {
    CloseAll(m);
    return Fail(error, "payload lacks its entry or export function");
  }
  if (!entry(nullptr, 1, nullptr)) {
    CloseAll(m);
    return Fail(error, "module entry point refused to start");
  }
  // The engine fills a scratch table; the live one changes only when it is whole.
  EngineInterface filled{};
  filled.version = kInterfaceVersion;
  filled.size = kInterfaceSize;
  exported(&filled);
  if (filled.version != kInterfaceVersion || filled.zero != 0 || filled.size != kInterfaceSize ||
      !filled.Initialise || !filled.Frame) {
    CloseAll(m);
    return Fail(error, "engine filled a malformed interface table");
  }
  FreeModule(mod);
  mod = std::move(m);
  table = filled;
  return true;
}

void FreeModule(LoadedModule& mod) { CloseAll(mod); }

}  // namespace kv

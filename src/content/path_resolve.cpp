/*
 * Maps names written with either slash and any capitals to the spelling found on disk. ResolvePath
 * does the main work: it anchors the name at the base directory, returns at once if that exists,
 * and otherwise rebuilds it component by component, asking FindNoCase where the exact spelling is
 * missing.
 */
#include "content/path_resolve.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "base/launcher.h"

namespace kv {

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The cast matters because tolower is undefined for negative values, which plain char can hold for
// non-ASCII bytes.
char FoldChar(char c) {
  if (c == '\\') return '/';
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

// The entry of `dir` spelled like `name` without regard to case; empty if none.
std::string FindNoCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  // If several entries differ only in case, the first one the directory listing returns is taken.
  while (dirent* e = readdir(d)) {
    if (SameNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string NormalizeSeparators(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

std::string FromBaseDir(std::string_view path) {
  std::string p = NormalizeSeparators(path);
  const std::string& base = Launcher().base_dir;
  if (p.empty() || p[0] == '/' || base.empty()) return p;
  return base + "/" + p;
}

std::string ResolvePath(std::string_view path) {
  std::string p = FromBaseDir(path);
  if (p.empty() || Exists(p)) return p;
  std::string out;
  size_t pos = 0;
  if (p[0] == '/') {
    out = "/";
    pos = 1;
  }
  // Turns false at the first component with no match; the rest is copied without touching the
  // disk. With only "maps" present, "Maps/Foo.BSP" becomes "maps/Foo.BSP".
  bool matching = true;
  // The test includes p.size() so that a trailing slash yields one last empty component and is
  // kept.
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string_view comp(p.data() + pos, end - pos);
    // Copied before the slash is added, so an empty value still means the working directory to
    // FindNoCase.
    std::string dir = out;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    if (matching && !comp.empty() && comp != "." && comp != "..") {
      std::string exact = out + std::string(comp);
      if (!Exists(exact)) {
        std::string alt = FindNoCase(dir, comp);
        if (!alt.empty()) {
          out += alt;
        } else {
          matching = false;
          out += comp;
        }
      } else {
        out += comp;
      }
    } else {
      out += comp;
    }
    pos = end + 1;
  }
  return out;
}

bool PathExists(std::string_view path) { return Exists(ResolvePath(path)); }

bool SamePathName(std::string_view a, std::string_view b) { return SameNoCase(a, b); }

}  // namespace kv

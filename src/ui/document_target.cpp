#include "ui/document_target.h"

#include <algorithm>
#include <filesystem>

#include "content/text_table.h"
#include "platform/process.h"
#include "platform/text_util.h"
#include "base/launcher.h"

namespace kv {

std::string ResolveDocumentTarget(const std::string& name, const std::string& base_dir) {
  if (name.empty()) return {};
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 32 || c == 127; })) return {};
  if (StartsWithNoCase(name, "http://") || StartsWithNoCase(name, "https://")) {
    if (name.find(' ') != std::string::npos) return {};
    // The host part must be there: "https://" alone opens nothing useful.
    size_t host = name.find("//") + 2;
    return host < name.size() && name[host] != '/' ? name : std::string();
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (base_dir.empty()) return {};
  fs::path base = fs::weakly_canonical(fs::path(base_dir), ec);
  if (ec) return {};
  std::string rel = name;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  fs::path p(rel);
  if (p.is_absolute() || p.has_root_name()) return {};
  fs::path full = fs::weakly_canonical(base / p, ec);
  if (ec || !fs::is_regular_file(full, ec)) return {};
  // Symbolic links and ".." are resolved above; what is left must stay inside.
  auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  if (b != base.end()) return {};
  return full.string();
}

bool OpenDocumentText(int text_number) {
  std::string name = TextByNumber(text_number);
  if (name.empty()) return false;
  std::string target = ResolveDocumentTarget(name, Launcher().base_dir);
  if (target.empty() || !OpenWithDefaultHandler(target)) {
    ShowTextFormatted(0, 90, {name});
    return false;
  }
  return true;
}

}  // namespace kv

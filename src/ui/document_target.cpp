#include "ui/document_target.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "content/text_table.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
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

namespace {

// An opener that has not failed within this time has handed the document on.
constexpr double kOpenerWatchSeconds = 15;

struct OpenerWatch {
  pid_t pid;
  std::string name;
  double until;
};

// The user-interface thread alone starts and polls openers.
std::vector<OpenerWatch>& Watches() {
  static std::vector<OpenerWatch> watches;
  return watches;
}

}  // namespace

bool OpenDocumentText(int text_number) {
  std::string name = TextByNumber(text_number);
  if (name.empty()) return false;
  std::string target = ResolveDocumentTarget(name, Launcher().base_dir);
  pid_t pid = target.empty() ? -1 : StartDefaultHandler(target);
  if (pid <= 0) {
    ShowTextFormatted(0, 90, {name});
    return false;
  }
  Watches().push_back({pid, name, MonotonicSeconds() + kOpenerWatchSeconds});
  return true;
}

void PollDocumentOpeners() {
  std::vector<OpenerWatch>& watches = Watches();
  if (watches.empty()) return;
  std::vector<std::string> failed;
  double now = MonotonicSeconds();
  std::erase_if(watches, [&](const OpenerWatch& w) {
    int code = 0;
    if (ProcessFinished(w.pid, &code)) {
      if (code != 0) failed.push_back(w.name);
      return true;
    }
    if (now < w.until) return false;
    ReapInBackground(w.pid);
    return true;
  });
  for (const std::string& name : failed) {
    // The menu was minimised after starting the opener: the report must be seen.
    MainWindow().Restore();
    ShowTextFormatted(0, 90, {name});
  }
}

}  // namespace kv

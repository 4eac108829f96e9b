/*
 * Joins argv into one text, expands "@file" words into it and answers switch lookups on the
 * result. BuildParamText only returns a text; the lookups work on the process-wide copy, so
 * SetParamText has to store it first. All matching is by plain substring, with blanks separating
 * words.
 */
#include "base/param_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace kv {

namespace {

std::string g_param_text;
// Set by SetParamText and SetSwitch, not by writing through ParamText(); while it is false,
// FindSwitch finds nothing and RemoveSwitch does nothing.
bool g_have_param_text = false;
std::string g_switch_value;

enum class FileResult { Ok, Missing, TooLarge };

// Reads at most `budget` bytes of a parameter file, already converted.
FileResult ReadParamFile(const std::string& name, size_t budget, std::string& out) {
  out.clear();
  // O_NONBLOCK keeps the open itself from waiting on a pipe that has no writer, before fstat gets
  // to reject it.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileResult::Missing;
  struct stat st {};
  // Only regular files: a pipe or device could block start-up or never end.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileResult::Missing;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return FileResult::Missing;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (c == '\r' || c == '\0') continue;
      out += c == '\n' ? ' ' : c;
    }
    // Checked after each block, so a huge file is given up at most one buffer past the budget
    // instead of being read whole.
    if (out.size() > budget) {
      ::close(fd);
      return FileResult::TooLarge;
    }
  }
  ::close(fd);
  return FileResult::Ok;
}

}  // namespace

std::string BuildParamText(int argc, const char* const* argv, ParamTextProblems* problems) {
  std::string cmd;
  for (int i = 0; i < argc; ++i) {
    if (!argv || !argv[i]) break;
    if (i) cmd += ' ';
    cmd += argv[i];
  }
  std::string out;
  size_t pos = 0;
  bool cut = false;
  while (pos < cmd.size()) {
    char c = cmd[pos];
    if (c != '@') {
      if (out.size() >= kParamTextMax) {
        cut = true;
        break;
      }
      out += c;
      ++pos;
      continue;
    }
    size_t end = cmd.find(' ', pos + 1);
    if (end == std::string::npos) end = cmd.size();
    std::string name = cmd.substr(pos + 1, end - pos - 1);
    // The blank after the name stays in the input and is copied too: "a @f b" with "x" in f gives
    // "a x", two blanks, then "b".
    pos = end;
    std::string content;
    size_t budget = kParamTextMax - out.size();
    FileResult r = ReadParamFile(name, budget, content);
    // The extra 1 is the blank added after the content. With 4000 characters already built the
    // budget is 95: a file of 94 fits, one of 95 is left out.
    if (r == FileResult::Ok && content.size() + 1 > budget) r = FileResult::TooLarge;
    if (r == FileResult::Ok) {
      out += content;
      out += ' ';
    } else if (problems) {
      (r == FileResult::Missing ? problems->missing : problems->too_large).push_back(name);
    }
  }
  if (cut) {
    // Drop the word that did not fit instead of keeping a piece of it.
    if (pos < cmd.size() && cmd[pos] != ' ') {
      // The next input character is not a blank, so the last word in `out` is incomplete and goes
      // back to the blank before it; without one, the whole text goes.
      size_t blank = out.find_last_of(' ');
      out.erase(blank == std::string::npos ? 0 : blank);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  if (problems) problems->cut = problems->cut || cut;
  return out;
}

std::string BuildParamText(int argc, const char* const* argv, std::string* missing_report) {
  ParamTextProblems problems;
  std::string text = BuildParamText(argc, argv, &problems);
  if (missing_report)
    for (const auto& n : problems.missing) *missing_report += n + "\n";
  return text;
}

std::string& ParamText() { return g_param_text; }

void SetParamText(std::string text) {
  g_param_text = std::move(text);
  g_have_param_text = true;
}

const char* FindSwitch(std::string_view name, bool want_value) {
  // Cleared before the early returns, so a failed lookup leaves an empty value and not the one of
  // an earlier switch.
  if (want_value) g_switch_value.clear();
  if (!g_have_param_text || name.empty()) return nullptr;
  size_t at = g_param_text.find(name);
  if (at == std::string::npos) return nullptr;
  if (want_value) {
    // The search for a blank starts at the match, so the rest of a longer word is skipped: "-game"
    // found in "-gamedir x" yields "x".
    size_t p = g_param_text.find(' ', at);
    if (p != std::string::npos) {
      while (p < g_param_text.size() && g_param_text[p] == ' ') ++p;
      size_t end = g_param_text.find(' ', p);
      if (end == std::string::npos) end = g_param_text.size();
      g_switch_value = g_param_text.substr(p, std::min(end - p, kSwitchValueMax));
    }
  }
  // Points into the shared text, so it must not be kept across SetParamText, SetSwitch or
  // RemoveSwitch.
  return g_param_text.c_str() + at;
}

const std::string& SwitchValue() { return g_switch_value; }

void RemoveSwitch(std::string_view name) {
  if (!g_have_param_text || name.empty()) return;
  std::string& t = g_param_text;
  for (size_t at = t.find(name); at != std::string::npos; at = t.find(name)) {
    // The value goes with its switch, up to the next '-' or '+': removing "-a" from "-a 1 -b 2"
    // leaves "-b 2".
    size_t next = t.find_first_of("-+", at + name.size());
    if (next != std::string::npos)
      t.erase(at, next - at);
    else
      t.erase(at);
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
}

// The switch moves to the end of the text: setting "-w" to "800" in "-w 640 -h 480" gives "-h 480
// -w 800".
void SetSwitch(std::string_view name, std::string_view value) {
  if (!g_have_param_text || g_param_text.empty()) {
    g_param_text.assign(name);
    g_have_param_text = true;
  } else {
    RemoveSwitch(name);
    if (!g_param_text.empty()) g_param_text += ' ';
    g_param_text += name;
  }
  if (!value.empty()) {
    g_param_text += ' ';
    g_param_text += value;
  }
}

}  // namespace kv

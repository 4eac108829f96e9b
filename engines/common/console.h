// The substitute engine's console: queued command text, console variables,
// built-in and registered commands, and the optional console log.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv::eng {

using Args = std::vector<std::string>;

// Splits one command line into words; quoted text is one word, "//" starts
// a comment. At most kMaxArgs words of at most kMaxWord characters.
Args Tokenize(std::string_view line);
inline constexpr size_t kMaxArgs = 64;
inline constexpr size_t kMaxWord = 1024;

// True for a name that holds a secret: any with "password" in it (any case).
bool HoldsSecret(std::string_view name);
// The words joined by blanks, each word after one that holds a secret
// ("password", "sv_password", "setinfo password") shown as "***": what the
// console echoes and logs.
std::string MaskedEcho(const Args& args);
// A line of command text as MaskedEcho shows its words.
std::string MaskedLine(std::string_view line);

class Console {
 public:
  using Builtin = std::function<void(const Args&)>;
  using External = void (*)();

  // Appends text to the command buffer (bounded; excess is dropped).
  void Queue(std::string_view text);
  // Runs everything queued (a bounded number of commands per call).
  void Execute();
  // Splits text into commands and runs them now (exec uses this).
  void Run(std::string_view text, int depth = 0);
  void RunCommand(const Args& args);

  void Register(const std::string& name, Builtin fn) { builtins_[name] = std::move(fn); }
  void RegisterExternal(const std::string& name, External fn) { externals_[name] = fn; }
  // Arguments of the command being run for a registered handler.
  const Args& CurrentArgs() const { return current_; }

  void SetVar(const std::string& name, std::string_view value);
  const std::string* FindVar(const std::string& name) const;
  std::string Var(const std::string& name) const;

  void Print(std::string_view text);
  void OpenLog(const std::string& path);
  void CloseLog();
  bool logging() const { return log_ != nullptr; }
  // Text for the log file only (-condebug), never shown on the console.
  void LogOnly(std::string_view text) { Log(text); }
  // Recent output lines, oldest first.
  const std::vector<std::string>& lines() const { return lines_; }
  void Clear();
  ~Console() { CloseLog(); }

  static constexpr size_t kMaxQueued = 64 * 1024;
  static constexpr int kMaxCommandsPerRun = 4096;
  // An executed file runs whole (a player's config.cfg may hold ten
  // thousand bindings before their name); its size bounds it.
  static constexpr int kMaxCommandsPerFile = 1 << 22;
  static constexpr size_t kMaxFileBytes = size_t(64) << 20;
  static constexpr int kMaxDepth = 8;

 private:
  void Log(std::string_view text);

  std::string queued_;
  std::map<std::string, Builtin> builtins_;
  std::map<std::string, External> externals_;
  std::map<std::string, std::string> vars_;
  Args current_;
  std::vector<std::string> lines_;
  std::string partial_;
  std::FILE* log_ = nullptr;
  int depth_ = 0;
};

}  // namespace kv::eng

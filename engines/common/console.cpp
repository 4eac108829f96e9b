/*
 * Turns text into commands and runs them, keeping variables, a scrollback and an optional log
 * file. Text is queued, then Execute hands it to Run, which cuts it into commands, splits each
 * into words with Tokenize and passes them to RunCommand. Echoes pass through MaskedEcho, so the
 * word after one that names a password is shown as stars. Limits on depth, count and length bound
 * what a config file can make it do.
 */
#include "console.h"

#include <cctype>

namespace kv::eng {

Args Tokenize(std::string_view line) {
  Args out;
  size_t i = 0;
  while (i < line.size() && out.size() < kMaxArgs) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    if (i >= line.size()) break;
    // A comment starts only where a word would: "a//b" stays one word.
    if (line.compare(i, 2, "//") == 0) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // An overlong word is cut but still read to its end, so its tail does not become another
        // argument.
        if (word.size() < kMaxWord) word += line[i];
        ++i;
      }
      // Steps over the closing quote; without one, the word ran to the end of the line.
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') {
        if (word.size() < kMaxWord) word += line[i];
        ++i;
      }
    }
    out.push_back(std::move(word));
  }
  return out;
}

// Finds the word anywhere and in any case, so "rcon_password" and "PassWord" both count.
bool HoldsSecret(std::string_view name) {
  static constexpr std::string_view kWord = "password";
  if (name.size() < kWord.size()) return false;
  for (size_t i = 0; i + kWord.size() <= name.size(); ++i) {
    size_t k = 0;
    while (k < kWord.size() && std::tolower(static_cast<unsigned char>(name[i + k])) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

std::string MaskedEcho(const Args& args) {
  std::string out;
  bool hide = false;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += hide ? std::string("***") : a;
    // Decided by the word just added: "password x y" comes out as "password *** y".
    hide = HoldsSecret(a);
  }
  return out;
}

std::string MaskedLine(std::string_view line) {
  // Only lines that name a secret are rewritten; the others keep their quotes.
  if (!HoldsSecret(line)) return std::string(line);
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ';' && line[i] != '\n') continue;
    out += MaskedEcho(Tokenize(line.substr(start, i - start)));
    if (i < line.size()) out += line[i];
    start = i + 1;
  }
  return out;
}

void Console::Queue(std::string_view text) {
  size_t room = kMaxQueued > queued_.size() ? kMaxQueued - queued_.size() : 0;
  // Taken whole or not at all, so no command is cut in half.
  if (text.size() > room) {
    Print("Command buffer full: text dropped\n");
    return;
  }
  queued_.append(text);
}

void Console::Execute() {
  std::string text;
  // Emptied before running, so what a command queues waits for the next Execute and cannot change
  // the text being read.
  text.swap(queued_);
  Run(text);
}

void Console::Run(std::string_view text, int depth) {
  if (depth > kMaxDepth) {
    Print("Commands nested too deeply\n");
    return;
  }
  int ran = 0;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    // A semicolon inside quotes is part of the word, but a line end closes the command even there;
    // the quote state then starts afresh. The pass at i == size ends a last command that has no
    // newline.
    bool end = i == text.size() || text[i] == '\n' || text[i] == '\r' || (!quoted && text[i] == ';');
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (!end) continue;
    if (i == text.size() || text[i] != ';') quoted = false;
    Args args = Tokenize(text.substr(start, i - start));
    start = i + 1;
    if (args.empty()) continue;
    if (++ran > (depth > 0 ? kMaxCommandsPerFile : kMaxCommandsPerRun)) {
      Print("Too many commands: the rest is dropped\n");
      return;
    }
    // A command may call Run again, so the outer depth is put back afterwards.
    int saved = depth_;
    depth_ = depth;
    RunCommand(args);
    depth_ = saved;
  }
}

// Built-ins win over externals, and both over variables. With "name Bob Smith" and no such
// command, the variable name becomes "Bob"; "name" alone prints it.
void Console::RunCommand(const Args& args) {
  if (args.empty()) return;
  Log("]" + MaskedEcho(args) + "\n");
  const std::string& name = args[0];
  if (auto it = builtins_.find(name); it != builtins_.end()) {
    Args saved = current_;
    current_ = args;
    it->second(args);
    current_ = saved;
    return;
  }
  if (auto it = externals_.find(name); it != externals_.end()) {
    Args saved = current_;
    // Externals take no parameters, so current_ is what holds their words; saving it lets commands
    // nest.
    current_ = args;
    it->second();
    current_ = saved;
    return;
  }
  // "+forward", "-attack" and the like are the game's held-key actions: the
  // config file binds keys to them, and there is nothing here to hold.
  if (name.size() > 1 && (name[0] == '+' || name[0] == '-')) return;
  if (args.size() >= 2) {
    SetVar(name, args[1]);
    return;
  }
  if (const std::string* v = FindVar(name)) {
    Print("\"" + name + "\" is \"" + (HoldsSecret(name) ? std::string("***") : *v) + "\"\n");
    return;
  }
  Print("Unknown command \"" + name + "\"\n");
}

void Console::SetVar(const std::string& name, std::string_view value) {
  if (name.empty() || name.size() > kMaxWord) return;
  vars_[name] = std::string(value.substr(0, kMaxWord));
}

// The pointer leads into vars_: do not keep it across SetVar or Clear.
const std::string* Console::FindVar(const std::string& name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? nullptr : &it->second;
}

std::string Console::Var(const std::string& name) const {
  const std::string* v = FindVar(name);
  return v ? *v : std::string();
}

void Console::Print(std::string_view text) {
  Log(text);
  for (char c : text) {
    if (c == '\n') {
      lines_.push_back(std::move(partial_));
      partial_.clear();
      // The 257th line drops the oldest 64 and leaves 193, so the shift is not paid on each line.
      if (lines_.size() > 256) lines_.erase(lines_.begin(), lines_.begin() + 64);
    } else if (partial_.size() < 1024) {
      partial_ += c;
    }
  }
}

void Console::Log(std::string_view text) {
  if (!log_) return;
  std::fwrite(text.data(), 1, text.size(), log_);
  // Flushed each time, so the last lines are in the file even if the program crashes.
  std::fflush(log_);
}

void Console::OpenLog(const std::string& path) {
  CloseLog();
  // Appends to an existing log. If opening fails, log_ is null and Log does nothing.
  log_ = std::fopen(path.c_str(), "a");
}

void Console::CloseLog() {
  if (log_) std::fclose(log_);
  log_ = nullptr;
}

void Console::Clear() {
  CloseLog();
  queued_.clear();
  builtins_.clear();
  externals_.clear();
  vars_.clear();
  current_.clear();
  lines_.clear();
  partial_.clear();
}

}  // namespace kv::eng

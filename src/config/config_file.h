// The game's config file ("config.cfg"): a console script of bindings,
// variables and "+" commands that the engine runs at start. The launcher
// parses it, changes what it owns and writes it back with every other line
// kept.
#pragma once
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int kKeySlots = 256;
// Key names in the order of the key list; "" for placeholder keys.
using KeyNames = std::array<std::string, kKeySlots>;

struct ParsedBinding {
  std::string key;      // the key name as written in the file
  std::string command;  // empty: unbound
};

struct ConfigVar {
  std::string name;
  std::string value;
  bool setinfo = false;
};

// The file's content by kind. Lists are front-first: the entry parsed last
// stands at the front, so `vars` runs from the file's last variable line to
// its first. Formatting writes the lists from the front.
struct ParsedConfig {
  std::array<ParsedBinding, kKeySlots> binds;
  // Bindings of key names the key list does not know, in file order: kept
  // and written back as they were, so no such line is lost.
  std::vector<ParsedBinding> foreign;
  std::deque<ConfigVar> vars;
  std::deque<std::string> plus;
};

// Splits config text into tokens: characters below 33 separate, "//" starts
// a comment to the end of the line, a double quote starts a token running to
// the next double quote or the end of its line, whichever comes first (an
// unbalanced quote never swallows the lines after it). Tokens are kept
// whole, however long. nullopt at the end of the text (an empty quoted
// token is a token).
class ConfigTokenizer {
 public:
  explicit ConfigTokenizer(std::string_view text) : text_(text) {}
  // A view into the text, valid as long as the text is.
  std::optional<std::string_view> Next();

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Empty names and names beginning with "<UNK" stand for keys without a name.
bool IsPlaceholderKey(std::string_view name);
// Slot of a key name (case-insensitive); 0 when it is not in the list.
int KeySlotOf(const KeyNames& names, std::string_view key);
// Slot of a key name (case-insensitive); -1 when it is not in the list.
int FindKeySlot(const KeyNames& names, std::string_view key);

// FindKeySlot for many look-ups in one list.
class KeySlotIndex {
 public:
  explicit KeySlotIndex(const KeyNames& names);
  int Find(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, int>> sorted_;  // lower-case name, slot
  size_t longest_ = 0;
};

ParsedConfig ParseConfigText(std::string_view text, const KeyNames& names);
// "unbindall", the bindings, the variables, the "+" commands. Values go
// inside double quotes: double quotes and control characters are removed
// from them (and from names) so no value can end its line or its quotes.
std::string FormatConfigText(const ParsedConfig& parsed);

// False when nothing of a value would reach the file (only quotes and
// control characters).
bool WritesAsValue(std::string_view value);

// Parsing stores lists front-first; this turns them round to the file's
// order, so that formatting them writes the file's lines as they stood.
void RestoreFileOrder(ParsedConfig& parsed);

// Stores a value as the launcher does: the first entry of that name
// (case-insensitive) gets it when it differs, else a new entry goes to the
// front. Returns the entry.
ConfigVar& StoreConfigVar(ParsedConfig& parsed, std::string_view name, std::string_view value);
// Drops every entry equal to `cmd` (case-insensitive), keeping the order.
void RemovePlus(ParsedConfig& parsed, std::string_view cmd);
bool HasPlus(const ParsedConfig& parsed, std::string_view cmd);

// Where the file is read and written.
struct ConfigFileAccess {
  // The whole file; false when it cannot be read.
  std::function<bool(std::string& text)> read;
  std::filesystem::path write_path;
};
// Reads and writes "<game directory>/config.cfg".
ConfigFileAccess ConfigFileIn(const std::filesystem::path& game_dir);
// The launcher's file, in its current game directory.
ConfigFileAccess CurrentConfigFile();

// Replaces the file atomically; on failure reports on standard error and
// returns false, leaving the old file as it was.
bool WriteConfigText(const ConfigFileAccess& io, std::string_view text);

// Reads the file before rewriting it: true with its text, or with "" when
// there is no file yet; false when it exists but cannot be read (rewriting
// it would lose every line in it).
bool ReadForRewrite(const ConfigFileAccess& io, std::string& text);

// Sets one variable in the file (read, change, write), keeping the order of
// the file's lines; a new variable goes after the others.
bool SetConfigVariable(const ConfigFileAccess& io, const KeyNames& names, std::string_view name,
                       std::string_view value, bool setinfo);
// The value of the variable's last line in the file (the one the engine
// ends up with), or nullopt.
std::optional<std::string> GetConfigVariable(const ConfigFileAccess& io, const KeyNames& names,
                                             std::string_view name);

}  // namespace kv

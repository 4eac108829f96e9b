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

// What the launcher makes of one line of the file. The engine runs the
// file line by line, so a line is the unit: the launcher owns a line only
// when it is one whole command of a kind it edits, and writes every other
// line back exactly as it stood.
enum class ConfigLineKind {
  Other,      // anything else: kept byte for byte
  Unbindall,  // "unbindall"
  Bind,       // "bind KEY COMMAND" for a key of the key list
  Var,        // "NAME VALUE" or "setinfo NAME VALUE"
  Plus,       // a lone "+command"
};

struct ConfigLine {
  std::string raw;  // the line as in the file, with its line end
  ConfigLineKind kind = ConfigLineKind::Other;
  int slot = -1;       // Bind: the key's slot
  std::string name;    // Bind: the key as written; Var: the variable; Plus: the command
  std::string value;   // Bind: the command; Var: the value
  bool setinfo = false;
  size_t tail = 0;     // Bind, Var: where the blanks and comment after the command begin in `raw`
};

// The file's lines in file order.
struct ParsedConfig {
  std::vector<ConfigLine> lines;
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
  // Just past the last token read.
  size_t pos() const { return pos_; }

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
// The lines joined: a parse formats back to the very bytes it came from.
std::string FormatConfigText(const ParsedConfig& parsed);

// False when nothing of a value would reach the file (only quotes and
// control characters).
bool WritesAsValue(std::string_view value);

// Lines the launcher writes. Values go inside double quotes: double quotes
// and control characters are removed from them (and from names) so no value
// can end its line or its quotes. A listed key of one capital letter is
// written in lower case. "" when a part would come out empty.
std::string FormatBindLine(std::string_view key, std::string_view command, bool listed);
std::string FormatVarLine(std::string_view name, std::string_view value, bool setinfo);

// Gives an owned line a new content, keeping its trailing comment and end.
void ReplaceLine(ConfigLine& line, std::string_view content);
// Inserts new lines before position `at` (a line before them that has no
// line end gets one).
void InsertLines(ParsedConfig& parsed, size_t at, std::vector<std::string> lines);
// Where new variable lines go: after the file's last variable line, else at
// the end.
size_t NewVariablePlace(const ParsedConfig& parsed);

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

// Sets one variable in the file (read, change, write): its last line is
// changed in place, every other line kept; a new variable goes after the
// others.
bool SetConfigVariable(const ConfigFileAccess& io, const KeyNames& names, std::string_view name,
                       std::string_view value, bool setinfo);
// The value of the variable's last line in the file (the one the engine
// ends up with), or nullopt.
std::optional<std::string> GetConfigVariable(const ConfigFileAccess& io, const KeyNames& names,
                                             std::string_view name);

}  // namespace kv

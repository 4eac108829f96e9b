// Option description scripts: "settings.scr" (the hosted server's options)
// and "user.scr" (the player's user-information options). A script lists
// console variables with a prompt, a type, limits or choices and a default;
// dialogs edit the current values and the script is written back, with
// "game.cfg" generated from the server script.
#pragma once
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum OptionType : int { kOptionUnknown = 0, kOptionBool = 1, kOptionNumber = 2, kOptionList = 3, kOptionString = 4 };

// "BOOL", "NUMBER", "LIST", "STRING" in any case; anything else is unknown.
int OptionTypeOf(std::string_view keyword);

struct OptionListItem {
  static constexpr size_t kNameMax = 127;
  static constexpr size_t kValueMax = 255;
  std::string name;
  std::string value;
};

struct DescriptionOption {
  int type = kOptionBool;
  std::string cvar;
  std::string prompt;
  std::vector<OptionListItem> choices;  // LIST only, in file order
  float minimum = -1, maximum = -1;     // NUMBER only; -1: no limit
  std::string default_text;
  float default_value = 0;
  std::string current_text;
  float current_value = 0;
  bool set_info = false;                // a user-information key
};

class CDescription {
 public:
  CDescription(std::string section, std::string header_comment);
  virtual ~CDescription() = default;

  // Reads the script through the search path. False when the file cannot be
  // found or read; a text that fails to parse still counts as loaded (the
  // options read before the fault stay, the fault is shown to the player).
  bool Load(std::string_view file_name);
  // Parses `text` into the option list (appending).
  void Parse(std::string_view text);

  // The script and settings files as text, stamped with `now` (local time).
  std::string ScriptText(const std::tm& now) const;
  std::string SettingsText(const std::tm& now) const;
  // Writes them whole and atomically to `path` (ready to open; see
  // WritablePath). A failure is shown to the player and returns false.
  bool WriteScript(const std::string& path) const;
  bool WriteSettings(const std::string& path) const;

  // The setting of one option as written to game.cfg, without the quotes.
  static std::string Setting(const DescriptionOption& option);
  // Hands every option's setting (double quotes and '%' removed) to `set`
  // (name, value, set-info), which stores it in the config file.
  void ApplyToConfig(const std::function<void(const std::string&, const std::string&, bool)>& set) const;
  // Takes current (and default) values from the config file: `get` returns
  // the config file's value of a variable, or nothing.
  void TakeFromConfig(const std::function<std::optional<std::string>(const std::string&)>& get);

  void Free() { options_.clear(); }
  std::vector<DescriptionOption>& Options() { return options_; }
  const std::vector<DescriptionOption>& Options() const { return options_; }
  DescriptionOption* Find(std::string_view cvar);
  const std::string& SectionName() const { return section_; }
  const std::string& HeaderComment() const { return header_comment_; }

 protected:
  virtual void WriteScriptHeader(std::string& /*out*/, const std::tm& /*now*/) const {}
  virtual void WriteSettingsHeader(std::string& /*out*/, const std::tm& /*now*/) const {}

 private:
  bool ParseOption(class CToken& t);

  std::vector<DescriptionOption> options_;
  std::string header_comment_;
  std::string section_;
};

class CServerDescription : public CDescription {
 public:
  CServerDescription();

 protected:
  void WriteScriptHeader(std::string& out, const std::tm& now) const override;
  void WriteSettingsHeader(std::string& out, const std::tm& now) const override;
};

class CInfoDescription : public CDescription {
 public:
  CInfoDescription();

 protected:
  void WriteScriptHeader(std::string& out, const std::tm& now) const override;
};

// "// File generated:  Wed Jun  3 09:49:08 PM\r\n": weekday, month, day (as wide
// as two digits, space-padded, as the system date text has it) and
// a 12-hour clock time, then AM or PM.
std::string GeneratedStampLine(const std::tm& now);

}  // namespace kv

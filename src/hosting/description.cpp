#include "hosting/description.h"

#include <cstdio>
#include <cstdlib>

#include "content/atomic_file.h"
#include "content/file_system.h"
#include "content/text_table.h"
#include "content/token.h"
#include "platform/text_util.h"

namespace kv {

namespace {

std::string Without(std::string_view s, std::string_view drop) {
  std::string out;
  for (char c : s)
    if (drop.find(c) == std::string_view::npos) out += c;
  return out;
}

std::string Printf(const char* format, double value) {
  int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Clip(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// The choice a LIST value selects, if its index is in range.
const OptionListItem* ChoiceAt(const DescriptionOption& o) {
  // Truncated like an integer conversion: -0.5 still selects the first choice.
  double v = o.current_value;
  if (!(v > -1) || v >= static_cast<double>(o.choices.size())) return nullptr;
  return &o.choices[static_cast<size_t>(v)];
}

const char kStampSep[] = "//\r\n//\r\n// Cvar\t-\tSetting\r\n\r\n";

std::string MakeHeaderComment(const char* third_line) {
  return std::string(
             "// NOTE:  THIS FILE IS AUTOMATICALLY REGENERATED, \r\n"
             "//DO NOT EDIT THIS HEADER, YOUR COMMENTS WILL BE LOST IF YOU DO\r\n") +
         third_line +
         "\r\n"
         "//\r\n"
         "// Format:\r\n"
         "//  Version [float]\r\n"
         "//  Options description followed by \r\n"
         "//  Options defaults\r\n"
         "//\r\n"
         "// Option description syntax:\r\n"
         "//\r\n"
         "//  \"cvar\" { \"Prompt\" { type [ type info ] } { default } }\r\n"
         "//\r\n"
         "//  type = \r\n"
         "//   BOOL   (a yes/no toggle)\r\n"
         "//   STRING\r\n"
         "//   NUMBER\r\n"
         "//   LIST\r\n"
         "//\r\n"
         "// type info:\r\n"
         "// BOOL                 no type info\r\n"
         "// NUMBER       min max range, use -1 -1 for no limits\r\n"
         "// STRING       no type info\r\n"
         "// LIST          delimited list of options value pairs\r\n"
         "//\r\n"
         "//\r\n"
         "// default depends on type\r\n"
         "// BOOL is \"0\" or \"1\"\r\n"
         "// NUMBER is \"value\"\r\n"
         "// STRING is \"value\"\r\n"
         "// LIST is \"index\", where index \"0\" is the first element of the list\r\n"
         "\r\n"
         "\r\n";
}

bool WriteWhole(const std::string& path, const std::string& text) {
  std::string why;
  if (WriteFileAtomic(path, text, &why)) return true;
  ShowMessage(0, "Could not save " + path + " (" + why + ")");
  return false;
}

}  // namespace

int OptionTypeOf(std::string_view keyword) {
  static const char* const kNames[] = {"BOOL", "NUMBER", "LIST", "STRING"};
  for (int i = 0; i < 4; ++i)
    if (EqualNoCase(keyword, kNames[i])) return i + 1;
  return kOptionUnknown;
}

std::string GeneratedStampLine(const std::tm& now) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int hour = now.tm_hour % 12;
  if (hour == 0) hour = 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "// File generated:  %.3s %.3s %2d %02d:%02d:%02d %s\r\n",
                kDays[((now.tm_wday % 7) + 7) % 7], kMonths[((now.tm_mon % 12) + 12) % 12], now.tm_mday % 100,
                hour, now.tm_min % 100, now.tm_sec % 100, now.tm_hour >= 12 ? "PM" : "AM");
  return buf;
}

CDescription::CDescription(std::string section, std::string header_comment)
    : header_comment_(std::move(header_comment)), section_(std::move(section)) {}

DescriptionOption* CDescription::Find(std::string_view cvar) {
  for (DescriptionOption& o : options_)
    if (EqualNoCase(o.cvar, cvar)) return &o;
  return nullptr;
}

bool CDescription::Load(std::string_view file_name) {
  std::optional<std::string> text = LoadFile(file_name);
  if (!text) return false;
  Parse(*text);
  return true;
}

void CDescription::Parse(std::string_view text) {
  CToken t(text);
  t.SetQuotedMode(true);
  t.SetCommentMode(true);
  // An empty token at the end of the text means it ran out: stop quietly.
  auto ran_out = [&t] { return t.Token().empty() && t.AtEnd(); };

  t.NextToken();
  if (ran_out()) return;
  if (!EqualNoCase(t.Token(), "VERSION")) {
    ShowMessage(0, FormatChecked("Expecting 'VERSION', got '%s'", {t.Token()}));
    return;
  }
  if (t.NextToken().empty()) {
    ShowMessage(0, "Expecting version #");
    return;
  }
  double version = std::atof(t.Token().c_str());
  if (version != 1.0) {
    ShowMessage(0, FormatChecked("Version mismatch, expecting %f, got %f", {1.0, version}));
    return;
  }
  t.NextToken();
  if (ran_out()) return;
  if (!EqualNoCase(t.Token(), "DESCRIPTION")) {
    ShowMessage(0, FormatChecked("Expecting 'DESCRIPTION', got '%s'", {t.Token()}));
    return;
  }
  if (t.NextToken().empty()) {
    ShowMessage(0, FormatChecked("Expecting '%s'", {section_}));
    return;
  }
  if (!EqualNoCase(t.Token(), section_)) {
    ShowMessage(0, FormatChecked("Expecting %s, got %s", {section_, t.Token()}));
    return;
  }
  t.NextToken();
  if (ran_out()) return;
  if (t.Token() != "{") {
    ShowMessage(0, FormatChecked("Expecting '{', got '%s'", {t.Token()}));
    return;
  }
  // Each option consumes at least one token, so this ends with the text.
  for (;;) {
    size_t mark = t.Cursor();
    t.NextToken();
    if (ran_out() || t.Token() == "}") return;
    t.SetCursor(mark);
    if (!ParseOption(t)) return;
  }
}

bool CDescription::ParseOption(CToken& t) {
  auto ran_out = [&t] { return t.Token().empty() && t.AtEnd(); };
  auto expect_open = [&]() {
    t.NextToken();
    if (t.Token() == "{") return true;
    if (!ran_out()) ShowMessage(0, FormatChecked("Expecting '{', got '%s'", {t.Token()}));
    return false;
  };

  DescriptionOption o;
  o.cvar = t.NextToken();
  if (ran_out() || !expect_open()) return false;
  o.prompt = t.NextToken();
  if (ran_out() || !expect_open()) return false;
  t.NextToken();
  if (ran_out()) return false;
  o.type = OptionTypeOf(t.Token());
  bool type_closed = false;
  switch (o.type) {
    case kOptionNumber:
      o.minimum = static_cast<float>(std::atof(t.NextToken().c_str()));
      o.maximum = static_cast<float>(std::atof(t.NextToken().c_str()));
      if (ran_out()) return false;
      break;
    case kOptionList:
      for (;;) {
        std::string name = t.NextToken();
        if (ran_out()) return false;
        if (name == "}") break;
        std::string value = t.NextToken();
        if (ran_out()) return false;
        o.choices.push_back({Clip(std::move(name), OptionListItem::kNameMax),
                             Clip(std::move(value), OptionListItem::kValueMax)});
      }
      type_closed = true;
      break;
    case kOptionBool:
    case kOptionString:
      break;
    default:
      ShowMessage(0, FormatChecked("Type '%s' unknown", {t.Token()}));
      return false;
  }
  if (!type_closed && t.NextToken() != "}") return false;
  if (!expect_open()) return false;
  t.NextToken();
  if (ran_out()) return false;
  o.default_text = o.current_text = t.Token();
  o.default_value = o.current_value = static_cast<float>(std::atof(t.Token().c_str()));
  if (t.NextToken() != "}") return false;
  if (EqualNoCase(t.NextToken(), "SetInfo")) {
    o.set_info = true;
    t.NextToken();
  }
  if (t.Token() != "}") return false;
  options_.push_back(std::move(o));
  return true;
}

std::string CDescription::ScriptText(const std::tm& now) const {
  std::string out = header_comment_;
  WriteScriptHeader(out, now);
  for (const DescriptionOption& o : options_) {
    out += "\t\"" + Without(o.cvar, "\"") + "\"\r\n\t{\r\n";
    out += "\t\t\"" + Without(o.prompt, "\"") + "\"\r\n";
    switch (o.type) {
      case kOptionBool:
        out += "\t\t{ BOOL }\r\n";
        out += std::string("\t\t{ \"") + (o.current_value != 0 ? "1" : "0") + "\" }\r\n";
        break;
      case kOptionNumber:
        out += "\t\t{ NUMBER " + Printf("%f", o.minimum) + " " + Printf("%f", o.maximum) + " }\r\n";
        out += "\t\t{ \"" + Printf("%f", o.current_value) + "\" }\r\n";
        break;
      case kOptionList:
        out += "\t\t{\r\n\t\t\tLIST\r\n";
        for (const OptionListItem& c : o.choices)
          out += "\t\t\t\"" + Without(c.name, "\"%") + "\" \"" + Without(c.value, "\"%") + "\"\r\n";
        out += "\t\t}\r\n";
        out += "\t\t{ \"" + Printf("%f", o.current_value) + "\" }\r\n";
        break;
      case kOptionString:
        out += "\t\t{ STRING }\r\n";
        out += "\t\t{ \"" + Without(o.current_text, "\"") + "\" }\r\n";
        break;
      default:
        break;
    }
    if (o.set_info) out += "\t\tSetInfo\r\n";
    out += "\t}\r\n\r\n";
  }
  out += "}\r\n";
  return out;
}

std::string CDescription::Setting(const DescriptionOption& o) {
  switch (o.type) {
    case kOptionBool:
      return o.current_value != 0 ? "1" : "0";
    case kOptionNumber: {
      float v = o.current_value;
      if (o.minimum != -1 && v <= o.minimum) v = o.minimum;
      if (o.maximum != -1 && v >= o.maximum) v = o.maximum;
      return Printf("%f", v);
    }
    case kOptionList: {
      const OptionListItem* c = ChoiceAt(o);
      return c ? Without(c->value, "\"%") : "0.0";
    }
    case kOptionString:
      return Without(o.current_text, "\"");
    default:
      return {};
  }
}

std::string CDescription::SettingsText(const std::tm& now) const {
  std::string out;
  WriteSettingsHeader(out, now);
  for (const DescriptionOption& o : options_) {
    // The engine runs this file as console text: a line break inside a
    // name or value would start a command of its own.
    out += "\"" + Without(o.cvar, "\"\r\n") + "\"\t\t\"" + Without(Setting(o), "\r\n") + "\"\r\n";
  }
  return out;
}

bool CDescription::WriteScript(const std::string& path) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return WriteWhole(path, ScriptText(local));
}

bool CDescription::WriteSettings(const std::string& path) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return WriteWhole(path, SettingsText(local));
}

void CDescription::ApplyToConfig(
    const std::function<void(const std::string&, const std::string&, bool)>& set) const {
  for (const DescriptionOption& o : options_) set(o.cvar, Without(Setting(o), "\"%"), o.set_info);
}

void CDescription::TakeFromConfig(const std::function<std::optional<std::string>(const std::string&)>& get) {
  for (DescriptionOption& o : options_) {
    std::optional<std::string> value = get(o.cvar);
    if (!value) continue;
    o.default_text = o.current_text = *value;
    o.default_value = o.current_value = static_cast<float>(std::atof(value->c_str()));
  }
}

CServerDescription::CServerDescription()
    : CDescription("SERVER_OPTIONS", MakeHeaderComment("// Multiplayer options script")) {}

void CServerDescription::WriteScriptHeader(std::string& out, const std::tm& now) const {
  out += "// Korvane Server Configuration Layout Script (stores last settings chosen, too)\r\n";
  out += GeneratedStampLine(now);
  out += kStampSep;
  out += "VERSION 1.0\r\n\r\n";
  out += "DESCRIPTION SERVER_OPTIONS\r\n{\r\n";
}

void CServerDescription::WriteSettingsHeader(std::string& out, const std::tm& now) const {
  out += "// Korvane Server Configuration Settings\r\n";
  out += "// DO NOT EDIT, GENERATED BY KORVANE\r\n";
  out += GeneratedStampLine(now);
  out += kStampSep;
}

CInfoDescription::CInfoDescription() : CDescription("INFO_OPTIONS", MakeHeaderComment("// User options script")) {}

void CInfoDescription::WriteScriptHeader(std::string& out, const std::tm& now) const {
  out += "// Korvane User Info Configuration Layout Script (stores last settings chosen, too)\r\n";
  out += GeneratedStampLine(now);
  out += kStampSep;
  out += "VERSION 1.0\r\n\r\n";
  out += "DESCRIPTION INFO_OPTIONS\r\n{\r\n";
}

}  // namespace kv

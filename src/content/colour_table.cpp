/*
 * Keeps named interface colours in one shared list and looks them up without regard to case.
 * LoadColourTable fills the list from a content file, and ColourByName searches it before the
 * built-in defaults.
 */
#include "content/file_system.h"
#include "content/text_table.h"
#include "platform/text_util.h"

namespace kv {

namespace {

std::vector<ColourEntry> g_colours;

// Red sits in the lowest byte: Rgb(255, 181, 24) is 0x18B5FF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr uint32_t kGrey = Rgb(127, 127, 127);

struct BuiltIn {
  const char* name;
  uint32_t colour;
};
constexpr BuiltIn kBuiltIn[] = {
    {"PROMPT_TEXT_COLOR", Rgb(255, 181, 24)},   {"PROMPT_TITLE_COLOR", Rgb(255, 255, 255)},
    {"PROMPT_BG_COLOR", Rgb(56, 56, 56)},       {"INPUT_TEXT_COLOR", Rgb(240, 181, 24)},
    {"INPUT_BG_COLOR", Rgb(56, 56, 56)},        {"REFRESH_TITLE_COLOR", Rgb(240, 181, 24)},
    {"REFRESH_TEXT_COLOR", Rgb(255, 255, 255)}, {"REFRESH_BG_COLOR", Rgb(56, 56, 56)},
};

}  // namespace

bool LoadColourTable() {
  // Cleared before the load, so a missing file leaves no earlier colours behind.
  g_colours.clear();
  std::optional<std::string> text = LoadFile("gfx/shell/colors.lst");
  if (!text) return false;
  g_colours = ParseColourTable(*text);
  return true;
}

void FreeColourTable() { g_colours.clear(); }

uint32_t ColourByName(std::string_view name) {
  // The built-in names answer only while a table is loaded; with an empty list even they come back
  // grey.
  if (g_colours.empty()) return kGrey;
  // Later entries hide earlier ones of the same name.
  for (auto it = g_colours.rbegin(); it != g_colours.rend(); ++it)
    if (EqualNoCase(it->name, name)) return it->colour;
  for (const BuiltIn& b : kBuiltIn)
    if (EqualNoCase(b.name, name)) return b.colour;
  return kGrey;
}

}  // namespace kv

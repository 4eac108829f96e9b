// What the option dialogs show for a script option and what they take back
// from their controls. Scripts come from mods, so every value a control
// starts with or hands back is kept inside the option's declared limits and
// choices. Headless: the dialogs and the tests share these rules.
#pragma once
#include <string>
#include <string_view>

#include "hosting/description.h"

namespace kv {

inline constexpr int kOptionsPerPage = 8;
// Longest text a STRING or NUMBER box takes.
inline constexpr size_t kOptionTextMax = 255;

// ceiling(options / 8).
int OptionPageCount(int options);

// A NUMBER value within the option's limits (-1: none). Values that are not
// finite count as 0. A minimum above the maximum gives the maximum, as
// game.cfg's writer does.
float BoundNumber(const DescriptionOption& option, double value);
// A number as a box shows it: "%g" (so 8 is "8", 0.5 is "0.5").
std::string NumberText(double value);
// The text a NUMBER box starts with: the option's current text (else its
// current value) as a number inside the limits.
std::string NumberBoxText(const DescriptionOption& option);
// Whether `c` may be typed into a NUMBER box (digits, sign, point).
bool IsNumberChar(char c);

// The choice a LIST control starts on: the current value's index
// (truncated) when it names a choice, else the first choice; -1 when the
// list has no choices.
int ListIndex(const DescriptionOption& option);

// A STRING value as the option may hold it: double quotes, '%' and control
// characters removed (each would change the line it is written into), cut
// to 255 characters.
std::string CleanOptionText(std::string_view text);

// Taking values back from the controls (on OK). Every one leaves the
// option's current text and value consistent and inside its limits.
void TakeBool(DescriptionOption& option, bool ticked);
// `selection` -1: no row selected, the current value's choice is kept.
void TakeList(DescriptionOption& option, int selection);
void TakeNumber(DescriptionOption& option, std::string_view typed);
void TakeString(DescriptionOption& option, std::string_view typed);
// An option without a control gets its default back.
void TakeDefault(DescriptionOption& option);

}  // namespace kv

/*
 * Checks the parameter text, a single string shared by the whole program: SetParamText stores it,
 * FindSwitch searches it and can leave the following word for SwitchValue, and SetSwitch and
 * RemoveSwitch edit it. The later tests build such a text from argv, where a word that begins with
 * @ stands for the contents of a file, and probe the size limit.
 */
#include "base/param_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/temp_dir.h"

namespace kv {
namespace {

struct FindCase {
  const char* text;
  const char* name;
  bool found;
  const char* value;
};

TEST(FindSwitchTest, PlainSubstringMatchingWithValueWord) {
  const FindCase cases[] = {
      {"korvane -windowed", "-w", true, ""},                 // inside a longer word
      {"korvane -windowed", "-win", true, ""},
      {"korvane -software", "-sw", false, ""},              // "-so...", not "-sw"
      {"korvane -software", "-soft", true, ""},
      {"korvane -Windowed", "-windowed", false, ""},         // case matters
      {"korvane -gamegauge", "-gamegauge", true, ""},        // nothing after it
      {"korvane -game opl -x", "-game", true, "opl"},
      {"korvane -game   opl", "-game", true, "opl"},
      {"korvane -lw 800 -lh 600", "-lh", true, "600"},
      {"korvane x-gamey value", "-game", true, "value"},    // value follows the matched word
      {"korvane numpings 4", "numpings", true, "4"},
  };
  for (const auto& c : cases) {
    SetParamText(c.text);
    const char* at = FindSwitch(c.name, true);
    EXPECT_EQ(at != nullptr, c.found) << c.text << " / " << c.name;
    if (at) {
      // The result points at the match itself, even inside a longer word, so the text there begins
      // with the name.
      EXPECT_EQ(std::string_view(at).substr(0, std::strlen(c.name)), c.name);
      // The value belongs to the search just made, so it is read before the next FindSwitch.
      EXPECT_EQ(SwitchValue(), c.value) << c.text << " / " << c.name;
    }
  }
}

TEST(FindSwitchTest, ValueIsLimitedTo128Characters) {
  SetParamText("k -gldrv " + std::string(300, 'v') + " -x");
  ASSERT_NE(FindSwitch("-gldrv", true), nullptr);
  EXPECT_EQ(SwitchValue(), std::string(128, 'v'));
}

TEST(FindSwitchTest, EmptyNameIsNotFound) {
  SetParamText("k -x");
  EXPECT_EQ(FindSwitch(""), nullptr);
}

struct EditCase {
  const char* text;
  const char* name;
  const char* value;  // nullptr: RemoveSwitch only
  const char* after;
};

// Removal takes the switch and what follows up to the next dash or plus, at each place it occurs,
// and leaves no blanks at the end. Setting removes first and then appends, which is why -game ends
// up behind -x.
TEST(SwitchEditTest, RemoveAndSetFollowTheNextDashOrPlus) {
  const EditCase cases[] = {
      {"k -game foo -windowed", "-game", nullptr, "k -windowed"},
      {"k -windowed -game foo  ", "-game", nullptr, "k -windowed"},
      {"k -game my-mod -x", "-game", nullptr, "k -mod -x"},          // a '-' in the value cuts it
      {"k -game a +connect b -game c", "-game", nullptr, "k +connect b"},
      {"k -x", "-game", nullptr, "k -x"},
      {"k -game foo -x", "-game", "opl", "k -x -game opl"},
      {"k", "-game", "opl", "k -game opl"},
      {"k -nocheck", "-nocheck", "", "k -nocheck"},
  };
  for (const auto& c : cases) {
    SetParamText(c.text);
    // An empty value is not null, so it still goes to SetSwitch, which then adds the name with no
    // blank after it.
    if (c.value)
      SetSwitch(c.name, c.value);
    else
      RemoveSwitch(c.name);
    EXPECT_EQ(ParamText(), c.after) << c.text;
  }
}

// With nothing before it the switch gets no leading blank.
TEST(SwitchEditTest, SetSwitchOnEmptyText) {
  SetParamText("");
  SetSwitch("-game", "opl");
  EXPECT_EQ(ParamText(), "-game opl");
}

class BuildParamTextTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string Build(std::vector<std::string> words, ParamTextProblems* problems = nullptr) {
    // The pointers lead into words, which is not changed again and outlives the call.
    std::vector<const char*> argv;
    for (auto& w : words) argv.push_back(w.c_str());
    return BuildParamText(static_cast<int>(argv.size()), argv.data(), problems);
  }
};

TEST_F(BuildParamTextTest, AtFileIsExpandedInPlace) {
  auto a = dir.Write("a.txt", "-windowed\r\n-lw 800\n-game opl");  // no final line feed
  dir.Write("b.txt", "@a.txt");
  ParamTextProblems p;
  // Each line end in the file becomes one blank, and so does the end of the file itself. The blank
  // that separates the next word comes on top, hence two before -x.
  EXPECT_EQ(Build({"korvane", "@" + a.string(), "-x"}, &p), "korvane -windowed -lw 800 -game opl  -x");
  EXPECT_TRUE(p.missing.empty());
  // File content is not expanded again.
  EXPECT_EQ(Build({"k", "@" + (dir.path() / "b.txt").string()}), "k @a.txt ");
}

TEST_F(BuildParamTextTest, MissingFileIsReportedAndSkipped) {
  ParamTextProblems p;
  // The skipped word still leaves its separating blank, so two stand before -x.
  EXPECT_EQ(Build({"k", "@" + dir.str() + "/none.txt", "-x"}, &p), "k  -x");
  ASSERT_EQ(p.missing.size(), 1u);
  EXPECT_EQ(p.missing[0], dir.str() + "/none.txt");
  std::string report;
  std::vector<const char*> argv{"k", "@nope"};
  // This overload reports the missing names as text, each ended by a line feed.
  BuildParamText(2, argv.data(), &report);
  EXPECT_EQ(report, "nope\n");
}

TEST_F(BuildParamTextTest, TextNeverExceedsTheLimit) {
  auto big = dir.Write("big.txt", std::string(5000, 'x'));
  ParamTextProblems p;
  std::string t = Build({"k", "@" + big.string(), "-x"}, &p);
  // A file that does not fit is left out whole, and the words after it are still added.
  EXPECT_EQ(t, "k  -x");
  ASSERT_EQ(p.too_large.size(), 1u);

  // Command-line words that do not fit are dropped whole.
  std::vector<std::string> words{"k"};
  // Each word takes 6 characters with its blank, 6001 in all with the "k". The text therefore
  // stops less than 6 short of the limit and ends in a whole word of 5.
  for (int i = 0; i < 1000; ++i) words.push_back("-abc" + std::to_string(i % 10));
  ParamTextProblems q;
  t = Build(words, &q);
  EXPECT_TRUE(q.cut);
  EXPECT_LE(t.size(), kParamTextMax);
  EXPECT_GT(t.size(), kParamTextMax - 6);
  EXPECT_EQ(t.substr(t.rfind(' ') + 1, 4), "-abc");
  EXPECT_EQ(t.substr(t.rfind(' ') + 1).size(), 5u);

  // A file that exactly fits is kept.
  auto fits = dir.Write("fits.txt", std::string(kParamTextMax - 3, 'y'));
  // The "k" and its blank are 2 characters and the blank after the file is 1, so the sum is
  // exactly the limit.
  EXPECT_EQ(Build({"k", "@" + fits.string()}).size(), kParamTextMax);
}

}  // namespace
}  // namespace kv

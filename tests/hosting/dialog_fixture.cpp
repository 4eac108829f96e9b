/*
 * Builds a throwaway game directory for each dialog test and feeds dialogs synthetic input. SetUp
 * resets the launcher's global state, mounts the directory and loads a small text table. Prompts
 * raised by a dialog are then collected in prompts_ and answered with OK. Click and Type hand
 * events straight to a dialog, past the event queue. TearDown removes the hooks and frees pictures
 * and texts before it deletes the directory.
 */
#include "dialog_fixture.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/launcher.h"
#include "base/param_text.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "ui/ui_hooks.h"
#include "support/video_environment.h"

namespace kv::test {

namespace {

// Messages() recognises picture prompts by the opening words of text 59, so the two must change
// together.
const char kTexts[] =
    "78 \"110 26\"\n"
    "154 \"Server name\"\n155 \"Map\"\n158 \"Max. players\"\n206 \"Password\"\n396 \"Advanced\"\n"
    "553 \"Dedicated server\"\n184 \"Mouse sensitivity\"\n247 \"Done\"\n251 \"Cancel\"\n280 \"OK\"\n"
    "2207 \"%s runs on; its log is %s.\"\n59 \"Missing picture %s\"\n403 \"Page %i of %i\"\n404 \"Page\"\n457 \"No settings.scr\"\n474 \"0\"\n498 \"0\"\n"
    "2405 \"Remember the password\"\n";

}  // namespace

void HostingDialogTest::SetUp() {
  base_ = std::filesystem::temp_directory_path() /
          ("kv_hosting_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(base_);
  std::filesystem::create_directories(base_ / "tessaly");
  ::setenv("KORVANE_CONFIG_DIR", base_.c_str(), 1);
  ShutdownSearchPath();
  Launcher() = LauncherValues{};
  Launcher().base_dir = base_.string();
  Launcher().video.windowed = 1;
  SetParamText("korvane");
  InitSearchPath();
  // The file has to exist before LoadTextTable looks for it on the search path.
  Put("tessaly/gfx/shell/strings.lst", kTexts);
  LoadTextTable();
  // The hook holds this, so TearDown must remove it before the fixture is destroyed.
  SetPromptHook([this](int, const std::string& text) {
    prompts_.push_back(text);
    return int(kPromptOk);
  });
  SetFlyEnabled(false);
  ClearPostedEvents();
}

void HostingDialogTest::TearDown() {
  CDialog::SetOpenObserver(nullptr);
  ClearPostedEvents();
  SetPromptHook(nullptr);
  MainButtonStrip().Free();
  FreeBackground();
  FreeTextTables();
  ShutdownSearchPath();
  std::filesystem::remove_all(base_);
}

void HostingDialogTest::Put(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = base_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string HostingDialogTest::Read(const std::string& rel) const {
  std::ifstream in(base_ / rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> HostingDialogTest::Messages() const {
  std::vector<std::string> out;
  for (const std::string& p : prompts_)
    if (p.rfind("Missing picture", 0) != 0) out.push_back(p);
  return out;
}

void Click(CDialog& d, const Control& c) {
  InputEvent e;
  // Control positions are relative to the dialog: a dialog at x 100 with a control at 20, 50 wide,
  // is clicked at 100 + 20 + 25 = 145.
  e.x = d.rect().x + c.rect().x + c.rect().w / 2;
  e.y = d.rect().y + c.rect().y + c.rect().h / 2;
  for (InputType t : {InputType::kMouseMove, InputType::kMouseDown, InputType::kMouseUp}) {
    e.type = t;
    d.Dispatch(e);
  }
}

void Type(CDialog& d, const std::string& text) {
  InputEvent e;
  e.type = InputType::kText;
  e.text = text;
  d.Dispatch(e);
}

}  // namespace kv::test

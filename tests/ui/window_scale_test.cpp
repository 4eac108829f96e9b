// A launcher larger than the dialogs' 640 x 480 shows their picture scaled
// to the whole window, and the mouse lands where it points.
#include "base/launcher.h"
#include "platform/window.h"
#include "ui/dlg_base.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

using WindowScaleTest = UiTest;

TEST_F(WindowScaleTest, LargerWindowScalesTheLauncherPicture) {
  Launcher().window_width = 800;
  Launcher().window_height = 600;
  ASSERT_TRUE(MainWindow().exists() || MainWindow().Create(640, 480, "t", false, false, 800, 600));
  PlaceLauncherWindow();
  EXPECT_EQ(MainWindow().PictureRect(), (Rect{0, 0, 800, 600})) << "no bare black around the dialogs";
  int x = 400, y = 300;
  MainWindow().ToPicture(&x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  Launcher().window_width = Launcher().window_height = 0;
  PlaceLauncherWindow();
  EXPECT_EQ(MainWindow().PictureRect(), (Rect{0, 0, 640, 480}));
}

}  // namespace
}  // namespace kv::test

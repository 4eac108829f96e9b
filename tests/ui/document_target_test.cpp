/*
 * Checks which names may be opened as documents and how a failing opener is reported.
 * ResolveDocumentTarget is tried with a table of names, where an empty result means refusal. The
 * second test puts a small script named xdg-open first on the search path, starts it through
 * OpenDocumentText and polls until its exit code has been turned into a prompt or into silence.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ui/document_target.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

class DocumentTest : public UiTest {};

TEST_F(DocumentTest, OnlyWebAddressesAndFilesUnderTheBaseDirectoryOpen) {
  Put("manual.html", "<html></html>");
  Put("docs/guide.txt", "guide");
  std::filesystem::create_directories(base_ / "folder");
  // The link lies inside the base directory but leads outside, so comparing names alone would
  // accept it; the link has to be followed first.
  std::filesystem::create_symlink("/etc/hostname", base_ / "escape.txt");
  const std::string base = base_.string();
  // Accepted files come back as resolved paths. The temporary directory may itself be reached
  // through a link, so the expected paths are built from the resolved base.
  const std::string canon = std::filesystem::weakly_canonical(base_).string();
  struct Case {
    std::string name, expect;
  } cases[] = {
      {"https://example.org/x", "https://example.org/x"},
      {"HTTP://example.org", "HTTP://example.org"},
      {"manual.html", canon + "/manual.html"},
      {"docs\\guide.txt", canon + "/docs/guide.txt"},
      {"", ""},
      {"https://", ""},
      {"https://a b", ""},
      {"file:///etc/passwd", ""},
      {"ftp://example.org/", ""},
      {"/bin/sh", ""},
      {"../../etc/passwd", ""},
      {"docs/../../outside.txt", ""},
      {"escape.txt", ""},
      {"folder", ""},
      {"missing.txt", ""},
      {"-x.txt", ""},
      {"manual.html\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDocumentTarget(c.name, base), c.expect) << c.name;
}

TEST_F(DocumentTest, AnOpenerThatFailsAfterStartingIsReported) {
  // A stand-in for the desktop's opener, first on the search path.
  std::filesystem::path bin = base_ / "bin";
  std::filesystem::create_directories(bin);
  const char* old_path = std::getenv("PATH");
  // The value is copied because changing the variable can invalidate the pointer from getenv.
  std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  Put("manual.html", "<html></html>");
  UseTexts("579 \"manual.html\"\n90 \"Could not open %s.\"\n");
  struct Case {
    int exit_code;
    std::vector<std::string> reports;
  } cases[] = {{4, {"Could not open manual.html."}}, {0, {}}};
  for (const Case& c : cases) {
    Put("bin/xdg-open", "#!/bin/sh\nexit " + std::to_string(c.exit_code) + "\n");
    // A newly written file is not executable, and the opener could not be started without this.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    prompts_.clear();
    // The result tells only that the opener was started, so it is true even for the script that
    // exits with 4.
    EXPECT_TRUE(OpenDocumentText(579));
    EXPECT_TRUE(prompts_.empty()) << "started: nothing to say yet";
    // Bounded wait for the opener to end.
    for (int i = 0; i < 500 && prompts_.size() < c.reports.size(); ++i) {
      PollDocumentOpeners();
      usleep(10000);
    }
    // With no report expected the loop above does not run at all, so this pause gives the script
    // time to end. The last poll would then reveal an unwanted report, or a second one in the
    // failing case.
    usleep(50000);
    PollDocumentOpeners();
    EXPECT_EQ(prompts_, c.reports) << c.exit_code;
  }
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace kv::test

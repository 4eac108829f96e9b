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
  std::filesystem::create_symlink("/etc/hostname", base_ / "escape.txt");
  const std::string base = base_.string();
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

}  // namespace
}  // namespace kv::test

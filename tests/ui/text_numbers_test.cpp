// Every text number the launcher's code asks for has an entry in the
// bundled text table (or the fallback texts).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<int> TableNumbers(const std::filesystem::path& p) {
  std::set<int> numbers;
  std::regex entry(R"(^\s*(\d+)\s+"[^"]*")");
  std::istringstream in(ReadAll(p));
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) numbers.insert(std::stoi(m[1]));
  }
  return numbers;
}

TEST(TextTable, HoldsEveryNumberTheCodeUses) {
  const std::filesystem::path root(KV_SOURCE_DIR);
  std::set<int> table = TableNumbers(root / "data/game/tessaly/gfx/shell/strings.lst");
  ASSERT_GT(table.size(), 100u);
  // Calls that take a literal text number: TextByNumber(n), TextNumber(n, k),
  // FormatText(n, ...), OpenDocumentText(n), ShowText(kind, n),
  // ShowTextFormatted(kind, n, ...).
  std::regex direct(R"(\b(?:TextByNumber|TextNumber|FormatText|OpenDocumentText)\(\s*(\d+)\s*[,)])");
  std::regex shown(R"(\bShowText(?:Formatted)?\(\s*[-\w]+\s*,\s*(\d+)\s*[,)])");
  // Named text numbers, and choices between two of them.
  std::regex named(R"(\bconstexpr\s+int\s+kText\w*\s*=\s*(\d+)\s*;)");
  // The choice must sit inside the call: nested calls one level deep.
  std::regex chosen(R"(\bTextByNumber\((?:[^;()]|\([^;()]*\))*\?\s*(\d+)\s*:\s*(\d+)\s*\))");
  std::set<std::string> missing;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "src")) {
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    std::string code = ReadAll(e.path());
    for (const std::regex* re : {&direct, &shown, &named, &chosen})
      for (std::sregex_iterator it(code.begin(), code.end(), *re), end; it != end; ++it)
        for (size_t g = 1; g < it->size(); ++g) {
          if (!(*it)[g].matched) continue;
          int n = std::stoi((*it)[g]);
          if (!table.count(n)) missing.insert(std::to_string(n) + " (" + e.path().filename().string() + ")");
        }
  }
  std::string list;
  for (const std::string& m : missing) list += m + " ";
  EXPECT_TRUE(missing.empty()) << "missing from strings.lst: " << list;
}

TEST(TextTable, FallbackTextsAreInTheMainTableToo) {
  const std::filesystem::path root(KV_SOURCE_DIR);
  std::set<int> table = TableNumbers(root / "data/game/tessaly/gfx/shell/strings.lst");
  for (int n : TableNumbers(root / "data/game/kv_res.lst")) EXPECT_TRUE(table.count(n)) << n;
}

}  // namespace

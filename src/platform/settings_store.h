// Per-user settings store: named 32-bit integers and texts in sections.
// Stands in for the per-user registry: one text file per key under the
// config directory, each replaced atomically on write.
//
// Start-up reads dozens of values from the same file, so a section is kept in
// memory once read. Before each use the file is looked at (stat): a file
// changed by anyone since, even in place, is read again. A file changed in
// the same clock tick as it was read is never trusted from memory, since
// file times cannot tell two changes within one tick apart.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kv {

class SettingsStore {
 public:
  // Root folder: $KORVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/korvane, else ~/.config/korvane.
  static std::filesystem::path DefaultRoot();

  explicit SettingsStore(std::filesystem::path root = DefaultRoot());

  // Selects the application key (e.g. "Tessaly"); values live below it.
  void SelectKey(std::string key);

  int32_t ReadInt(std::string_view section, std::string_view name, int32_t def) const;
  std::string ReadText(std::string_view section, std::string_view name, std::string_view def) const;
  bool WriteInt(std::string_view section, std::string_view name, int32_t value);
  bool WriteText(std::string_view section, std::string_view name, std::string_view text);
  // Deletes every section of the selected key.
  bool Wipe();

  const std::filesystem::path& root() const { return root_; }
  // The folder of the selected key's sections.
  std::filesystem::path KeyFolder() const;
  // How many times a section file's contents were read from disk.
  uint64_t file_reads() const;

  struct Section;

 private:
  std::shared_ptr<const Section> Load(std::string_view section) const;
  bool Store(std::string_view section, std::string_view name, char type, std::string_view value);

  std::filesystem::path root_;
  std::string key_ = "Tessaly";
  mutable std::mutex lock_;
  mutable std::map<std::string, std::shared_ptr<const Section>> cache_;  // by file path
  mutable uint64_t file_reads_ = 0;
};

// The process-wide store (created on first use from DefaultRoot()).
SettingsStore& Settings();
void ResetSettingsStore(std::filesystem::path root);  // tests

int32_t ReadSettingInt(std::string_view section, std::string_view name, int32_t def);
std::string ReadSettingText(std::string_view section, std::string_view name, std::string_view def);
bool WriteSettingInt(std::string_view section, std::string_view name, int32_t value);
bool WriteSettingText(std::string_view section, std::string_view name, std::string_view text);

}  // namespace kv

// Replacing a file atomically: the new content goes to a temporary file in
// the same folder, is flushed to disk and renamed over the old one, so a
// crash leaves either the old or the new file, never a torn one.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Creates missing parent folders. On failure returns false and, when `error`
// is given, a short reason; the old file is left as it was.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr);

// The temporary file's name pattern for `path` (mkstemp's six X at the
// end): ".<name>.kvtmp-<pid>-XXXXXX" beside it, so a temporary left by a
// killed process is known as ours and by whom it was made.
std::string TemporaryPatternFor(const std::filesystem::path& path);

// Removes, in `dir` only (not below it), temporaries of that pattern whose
// maker has ended: its process is gone, or the process now holding its
// number started after the file was last written. Files of other names,
// other users, links and the temporaries of live writers are left alone.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& dir);

// Saves the player relies on (settings, config.cfg, the server lists): a
// failure is noted once per file, with a line on standard error, until
// that file saves again; the UI takes the notes and says them on screen.
struct SaveFailure {
  std::string path;
  std::string reason;
};
void NoteSaveFailed(const std::filesystem::path& path, const std::string& reason);
void NoteSaved(const std::filesystem::path& path);
// The failures noted since the last call (safe from any thread).
std::vector<SaveFailure> TakeSaveFailures();

// Reads a whole file. False when it is missing or cannot be read; `missing`
// tells the two apart. `status`, when given, receives the status of the file
// that was read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out, bool* missing = nullptr,
                   struct stat* status = nullptr);

// As ReadWholeFile for a file the caller bounds: one larger than `limit`
// bytes (by its size, or by what a growing file gives) is not read beyond
// the bound. False then with *too_large set, and `out` holds its first
// bytes (64 of them, or limit + 1 when less or when the file grew while it
// was read: enough to tell what the file is).
bool ReadFileUpTo(const std::filesystem::path& path, std::string& out, size_t limit, bool* too_large,
                  bool* missing = nullptr);

}  // namespace kv

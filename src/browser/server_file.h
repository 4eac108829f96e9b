// favsvrs.dat: the saved server list, in the quoted token format.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/server_info.h"

namespace kv {

enum class ServerFileResult {
  NotAFile,     // does not start with "{": nothing loaded, nothing said
  Ok,
  BlockFailed,  // a block was damaged; the records around it were kept
};

// A damaged block is skipped: reading goes on at the next "server {" after
// it, so one bad block never costs the favourites that follow. A block cut
// short by the next "server {", and a closing brace with blocks after it,
// count as damaged too.
struct ServerFileContents {
  ServerFileResult result = ServerFileResult::NotAFile;
  std::vector<std::unique_ptr<CServerInfo>> records;  // in file order
  int damaged_blocks = 0;
  std::string error;  // "Expecting '{', got '...'" when the first damaged block missed a brace
};

ServerFileContents ParseServerFile(std::string_view text);

// Text of the whole file for the list starting at `head`. Every text is
// written so that it reads back as it was, whatever bytes a server sent:
// the file says at its top that its texts are escaped (double quotes, zero
// bytes and backslashes), and braces or words inside quotes are texts, never
// the file's structure.
std::string FormatServerFile(CServerInfo* head);
// One record's block; its texts read back only under FormatServerFile's top.
std::string FormatServerBlock(const CServerInfo& record);

// "<base dir>/favsvrs.dat".
std::string ServerFilePath();
// "<base dir>/favspec.dat": the spectator list's own file. Its Update asks
// the master for proxies only; sharing one file, each list would write over
// the servers of the other.
std::string SpectatorServerFilePath();

// Replaces the file atomically. False when it cannot be written.
bool SaveServerFile(const std::string& path, CServerInfo* head);

// Reads the file and puts each record at the front of *head (so the list
// comes out reversed). A file that did not load whole (damaged blocks, or
// not a server list at all) is first copied to a backup beside it, since the
// list is written over it when the browser closes. A damaged block then shows
// the brace message if any and asks message 557 whether to delete the file.
// Returns the records added.
int LoadServerFile(const std::string& path, CServerInfo** head);

// Copies the file to "<path>.bad" (or "<path>.bad2" ... when an older,
// different backup is there). Returns the backup's path, "" on failure.
std::string BackUpServerFile(const std::string& path, std::string_view text);

}  // namespace kv

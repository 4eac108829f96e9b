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
  BlockFailed,  // a block was damaged; the records before it were kept
};

struct ServerFileContents {
  ServerFileResult result = ServerFileResult::NotAFile;
  std::vector<std::unique_ptr<CServerInfo>> records;  // in file order
  std::string error;  // "Expecting '{', got '...'" when a brace was missing
};

ServerFileContents ParseServerFile(std::string_view text);

// Text of the whole file for the list starting at `head`. Double quotes are
// removed from the records' texts (the records change too) and from rules and
// player names as written, so the file always reads back.
std::string FormatServerFile(CServerInfo* head);
std::string FormatServerBlock(CServerInfo& record);

// "<base dir>/favsvrs.dat".
std::string ServerFilePath();

// Replaces the file atomically. False when it cannot be written.
bool SaveServerFile(const std::string& path, CServerInfo* head);

// Reads the file and puts each record at the front of *head (so the list
// comes out reversed). A damaged block shows the brace message if any and
// asks message 557 whether to delete the file. Returns the records added.
int LoadServerFile(const std::string& path, CServerInfo** head);

}  // namespace kv

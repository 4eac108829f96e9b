// Refresh list: the catalogue from the first mod server of the comm list
// that opens, merged with the installed mods, then the server and player
// counts from the first master server. The two runs are what the progress
// window drives from its idle tick; the headless tool drives them the same
// way from its own loop.
#pragma once
#include <memory>
#include <string>

#include "mods/mod_master.h"

namespace kv {

class ServerLists;

inline constexpr double kModListSeconds = 3.0;
inline constexpr const char* kNoModServerText = "Unable to communicate with custom game master server(s)";
inline constexpr const char* kNoMasterText =
    "Unable to talk to Korvane master server to get additional custom game information.";

// Mode 1: the catalogue.
class ModListRun {
 public:
  // Opens the first mod server that opens and asks it. False (with
  // message() set) when none is listed or none opens.
  bool Begin(ServerLists& lists);
  // True while the run goes on: not done and within kModListSeconds.
  bool Tick();
  // The catalogue when it arrived whole, else nullptr (caller owns it).
  ModRecord* TakeResult();
  const std::string& message() const { return message_; }
  bool complete() const { return socket_ && socket_->done(); }
  // Why paging stopped early (a repeated page key, too many pages or records).
  ModCut cut() const { return socket_ ? socket_->cut() : ModCut::kNone; }

 private:
  std::unique_ptr<CKVModSocket> socket_;
  double started_ = 0;
  std::string message_;
};

// Mode 0: server and player counts into `list`.
class ModCountRun {
 public:
  // Asks the first master of the comm list. False with message() set when
  // none is listed; a socket that cannot be made is dropped silently (the
  // run then never ends by itself: Running() stays true, as the window
  // waits for the player).
  bool Begin(ServerLists& lists, ModRecord** list);
  // True while waiting for the answer.
  bool Tick();
  bool started() const { return socket_ != nullptr; }
  const std::string& message() const { return message_; }
  const CModInfoSocket* socket() const { return socket_.get(); }
  ModCut cut() const { return socket_ ? socket_->cut() : ModCut::kNone; }

 private:
  std::unique_ptr<CModInfoSocket> socket_;
  std::string message_;
};

// The window's line for a run cut short: text 2100 (catalogue) or 2104
// (counts) with the reason's text; "" when not cut.
std::string ModCutMessage(bool catalogue, ModCut cut);

// Copies of every registry record (defaults, then its pairs), in registry order.
ModRecord* CopyRegistryList();

// Merges the server records (consumed) into *list: a record with the same
// gamedir takes every pair of the server's record; others go to the front;
// records naming a folder of the launcher (the base game, the edition) are dropped.
// A merged record of an installed mod gets installed "1", and newversion
// "1" when the catalogue's version (as an integer) is higher.
void MergeCatalogue(ModRecord** list, ModRecord* server_records);

// servers and players "0" on every record.
void ZeroModCounts(ModRecord* list);

// Sends the download report with `unique_id` to the first mod server of the
// comm list whose socket opens. False when none does.
bool ReportModDownload(ServerLists& lists, int32_t unique_id);

}  // namespace kv

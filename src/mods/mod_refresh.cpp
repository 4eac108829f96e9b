/*
 * Fetches the mod catalogue and the player counts in short ticks and folds the catalogue into a
 * list of mod records. A caller begins a run, calls Tick while it returns true, and then takes
 * what arrived. The server lists keep their own position, so a walk starts by rewinding to the
 * first server. MergeCatalogue consumes the fetched records, and the registry tells it which of
 * them are installed.
 */
#include "mods/mod_refresh.h"
#include <vector>

#include "content/text_table.h"
#include "mods/mod_paths.h"
#include "online/server_lists.h"

namespace kv {

bool ModListRun::Begin(ServerLists& lists) {
  // Dropped first, so that a Begin that fails cannot leave complete() or TakeResult() answering
  // for an earlier run.
  socket_.reset();
  message_.clear();
  lists.FirstModServer();
  std::string host;
  int port = 0;
  while (lists.NextModServer(&host, &port)) {
    auto s = std::make_unique<CKVModSocket>(host, port);
    if (s->Open()) {
      socket_ = std::move(s);
      break;
    }
  }
  if (!socket_) {
    message_ = kNoModServerText;
    return false;
  }
  socket_->Start();
  started_ = ModNow();
  return true;
}

// False covers a run that never opened, one that is done and one that ran out of time; complete()
// tells the second from the others.
bool ModListRun::Tick() {
  if (!socket_ || socket_->done()) return false;
  return ModNow() - started_ <= kModListSeconds;
}

ModRecord* ModListRun::TakeResult() { return socket_ ? socket_->TakeResult() : nullptr; }

bool ModCountRun::Begin(ServerLists& lists, ModRecord** list) {
  socket_.reset();
  message_.clear();
  lists.FirstMaster();
  std::string host;
  int port = 0;
  if (!lists.NextMaster(&host, &port)) {
    message_ = kNoMasterText;
    return false;
  }
  auto s = std::make_unique<CModInfoSocket>(list);
  if (!s->Open(host, port)) return true;
  socket_ = std::move(s);
  socket_->Start();
  return true;
}

bool ModCountRun::Tick() { return !socket_ || socket_->Tick() != 0; }

std::string ModCutMessage(bool catalogue, ModCut cut) {
  std::string why;
  switch (cut) {
    case ModCut::kNone: return {};
    case ModCut::kRepeatedKey: why = TextByNumber(2101); break;
    case ModCut::kTooManyPages: why = FormatText(2102, {(long long)kModMaxPages}); break;
    case ModCut::kTooManyRecords: why = FormatText(2103, {(long long)kModListMaxRecords}); break;
  }
  return FormatText(catalogue ? 2100 : 2104, {why});
}

ModRecord* CopyRegistryList() {
  ModRecord* head = nullptr;
  // tail points at the link to fill next, so records are appended in order without walking the
  // copy.
  ModRecord** tail = &head;
  for (const ModRecord* r = ModRegistryHead(); r; r = r->next) {
    *tail = CopyModRecord(r);
    tail = &(*tail)->next;
  }
  return head;
}

void MergeCatalogue(ModRecord** list, ModRecord* server_records) {
  while (server_records) {
    ModRecord* rec = server_records;
    // Read before the record is unlinked, since it is then either freed or moved into *list.
    server_records = rec->next;
    rec->next = nullptr;
    const std::string dir = ModValue(rec, "gamedir");
    // The launcher's own games are not the catalogue's to describe or update.
    if (IsLauncherDir(dir)) {
      FreeModRecord(rec);
      continue;
    }
    ModRecord* merged = FindMod(*list, dir);
    if (merged) {
      // Oldest pair first, so the merged record ends up in the server's order.
      std::vector<const ModPair*> pairs;
      for (const ModPair* p = rec->pairs; p; p = p->next) pairs.push_back(p);
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) ModSet(merged, (*it)->key, (*it)->value);
      FreeModRecord(rec);
    } else {
      // New records end up reversed: A then B from the server gives B, A. A later record with the
      // same gamedir merges into this one.
      rec->next = *list;
      *list = rec;
      merged = rec;
    }
    // The installed version comes from the registry because the merged record may already carry
    // the server's. Installed 3 against catalogue 4 sets newversion; 4 against 4 does not.
    const ModRecord* installed = FindMod(ModRegistryHead(), dir);
    if (installed && ModNumber(installed, "installed") != 0) {
      ModSet(merged, "installed", "1");
      if (ModNumber(installed, "version") < ModNumber(merged, "version")) ModSet(merged, "newversion", "1");
    }
  }
}

void ZeroModCounts(ModRecord* list) {
  for (ModRecord* r = list; r; r = r->next) {
    ModSet(r, "servers", "0");
    ModSet(r, "players", "0");
  }
}

bool ReportModDownload(ServerLists& lists, int32_t unique_id) {
  lists.FirstModServer();
  std::string host;
  int port = 0;
  while (lists.NextModServer(&host, &port)) {
    CKVModSocket s(host, port);
    if (!s.Open()) continue;
    s.ReportDownload(unique_id);
    return true;
  }
  return false;
}

}  // namespace kv

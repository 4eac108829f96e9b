// Joining a server: the check before joining, the connect attempt with its
// state machine (master list, server queries, connect tries), the password
// prompts, the failure report and quick join.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_api.h"

namespace kv {

class CNetGameDoc;
class CServerInfo;
class MasterSource;

inline constexpr int kLauncherProtocol = 45;

// What a join needs of the dialog it was started from. Every member may be
// left empty.
struct JoinDialog {
  std::function<void()> redraw;                // redraw the server list
  std::function<void()> hide_for_game;         // success: dialog and launcher window out of the way
  std::function<void()> return_after_failure;  // shown again after a failed try
  std::function<void()> join_finished;         // the join stops trying
};

// Asks the player for a line of text (the input box); false when cancelled.
using TextPrompt = std::function<bool(const std::string& message, bool hidden, std::string* text)>;
// Runs the directory popup before a quick join; false only when it cannot be shown.
using DirectoryPopup = std::function<bool(CNetGameDoc& doc)>;
// The launcher's UI installs the input box and the popup; headless code
// keeps the defaults (no text given, popup skipped).
void SetTextPrompt(TextPrompt prompt);
void SetDirectoryPopup(DirectoryPopup popup);
bool AskText(const std::string& message, bool hidden, std::string* text);

// The console text that joins `record`: the player's name and the connect
// command; "" when the record's address is not a plain host[:port].
std::string ConnectCommand(const CServerInfo& record);

// -nocheck skips it. Re-queries a stale or full server; false (after its
// message) when the server is silent or full.
bool CheckBeforeJoining(CNetGameDoc& doc, CServerInfo& record);

// The active game's directory ("tessaly" when the base game is active).
std::string ActiveGameDir();

// Installs the custom game of folder `dir` from the catalogue and makes it
// active (the custom games subsystem sets it); true when it did.
using JoinInstallHook = std::function<bool(const std::string& dir)>;
void SetJoinInstallHook(JoinInstallHook hook);
// Before joining a server of another game: an installed one is switched to
// (asking first); one not installed is offered for install (or, with no
// install hook, named). True when the server's game is the active one.
bool FollowServersGame(const CServerInfo& record);

// Check, then connect (after following the server's game), with a new try
// after every new password.
void JoinServer(CNetGameDoc& doc, CServerInfo* record, const JoinDialog& dialog = {});

// One attempt: the chosen record, or none for quick join (the attempt makes
// its own document from `masters`, or the comm list). True when the player
// is in a game.
bool Connect(CNetGameDoc* doc, CServerInfo* record, MasterSource* masters = nullptr);

// After a failed Connect: asks for a new password (true when one was sent)
// or shows why the attempt failed.
bool ReportFailure();

// From the multiplayer selection dialog.
void QuickJoin(const JoinDialog& dialog = {}, MasterSource* masters = nullptr);
bool QuickJoinMode();

// The connect state machine's copy of the client status record (its
// message is what the failure report shows).
const ClientStatus& ConnectStatusCopy();
void ClearConnectStatusCopy();

// --- the parts of the attempt, exposed for the list's "sort by best" and tests

// Seconds a connect try may take: 120, by game in Vellum content mode,
// "-timeout N" (at least 20) over both.
int ConnectTimeLimit();
// Suggested server size from the connection rate.
int SuggestedSize(float rate);
int SizeScore(int maxplayers, int suggested);
int PingScore(double svping);
int PlayerScore(int currentplayers, int maxplayers);
// <0: p before q.
int CompareCandidates(const CServerInfo& p, const CServerInfo& q, float rate);
// The quick-join candidates of a list, best first. `current_server` is the
// address of the game the engine is in ("" when none). Servers that need a
// password count only when the player has given one (`have_password`).
std::vector<CServerInfo*> ChooseCandidates(CServerInfo* head, float rate, const std::string& active_game_dir,
                                           bool game_active, const std::string& current_server,
                                           bool have_password = false);
// The whole list in quick-join rank order (best first), every record kept.
void SortByBest(CServerInfo*& head, float rate);

}  // namespace kv

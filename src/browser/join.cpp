/*
 * Joins game servers, either one the player picked or the best one found by a quick join.
 * JoinServer() checks the record, settles which game must be active and calls Connect(), repeating
 * it as long as ReportFailure() obtains a new password. QuickJoin() calls Connect() without a
 * record, so the connect machine fetches the master list, queries the servers, ranks them and
 * tries them in turn. The machine is polled: a pass pumps sockets, advances one phase and runs an
 * engine frame. The last engine status is kept in g_copy, which links a failed try to the report
 * shown afterwards, so it has to be cleared before a new attempt.
 */
#include "browser/join.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "base/launcher.h"
#include "base/param_text.h"
#include "browser/browser_clock.h"
#include "browser/console_text.h"
#include "browser/filters.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "browser/query_socket.h"
#include "browser/recent_servers.h"
#include "browser/server_info.h"
#include "browser/wait_slot.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "mods/mod_registry.h"
#include "platform/async_socket.h"
#include "ui/dialog.h"
#include "ui/prompt_dlg.h"
#include "platform/text_util.h"

namespace kv {

namespace {

// Numbers of entries in the text table, handed to TextByNumber(), FormatText() or the ShowText
// functions. The arguments given at the call must fit the placeholders of the entry.
constexpr int kTextSilent = 28;
constexpr int kTextNoServer = 52;
constexpr int kTextAsking = 230;
constexpr int kTextConnected = 231;
constexpr int kTextBestServer = 350;
constexpr int kTextWaitingAnswers = 377;
constexpr int kTextChoosing = 378;
constexpr int kTextFindingGame = 379;
constexpr int kTextSecondsLeft = 401;
constexpr int kTextCouldNotConnect = 467;
constexpr int kTextPassword = 468;
constexpr int kTextPasswordRefused = 735;
constexpr int kTextProtocol = 499;
constexpr int kTextFullWait = 2820;
constexpr int kTextWaitGaveUp = 2826;
constexpr int kTextLeaving = 2200;
constexpr int kTextPasswordLeaves = 2201;
constexpr int kTextNamedPassword = 2202;
constexpr int kTextNamedPasswordAgain = 2203;
constexpr int kTextCouldNotJoin = 2204;
constexpr int kTextPasswordNotAccepted = 2205;

constexpr double kPhaseOneLimit = 10.0;
// Seconds during which an earlier info reply still counts as current, so that CheckBeforeJoining()
// need not ask the server again.
constexpr double kFreshInfo = 5.0;
// Seconds without a reply from any server after which QueryTick() stops waiting for the
// stragglers.
constexpr double kQueryIdleLimit = 7.5;
constexpr double kUpdateInterval = 0.5;
constexpr size_t kPasswordMax = 128;

// A function-local static is constructed on first use, so the hook can be set or read at any point
// of program start without depending on the order in which globals are initialised.
TextPrompt& Prompt() {
  static TextPrompt prompt;
  return prompt;
}

DirectoryPopup& Popup() {
  static DirectoryPopup popup;
  return popup;
}

bool g_quick_join = false;
// The last status read successfully from the engine during a try, or a failure text written by
// SetMessage(). ReportFailure() reads it after the machine is gone.
ClientStatus g_copy{};
// The name of the server the last try went to ("" when unknown).
std::string g_tried_name;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Accepts both kinds of slash: "mods/opl" gives "opl", a plain "opl" stays as it is, and a path
// ending in a slash gives an empty part.
std::string_view LastPathPart(std::string_view p) {
  size_t cut = p.find_last_of("/\\");
  return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

// Clears the whole buffer and copies at most one byte less than its size, so the message stays
// terminated and a longer text is cut.
void SetMessage(ClientStatus& s, const std::string& text) {
  std::memset(s.message, 0, sizeof s.message);
  std::memcpy(s.message, text.data(), std::min(text.size(), sizeof s.message - 1));
}

std::string MessageOf(const ClientStatus& s) { return std::string(s.message, strnlen(s.message, sizeof s.message)); }

// Both conditions are needed: the connection state alone does not count as being in a game.
bool InGame(const ClientStatus& s) { return s.connection_state == kConnInGame && s.game_in_progress != 0; }

void ConnectMsg(const char* name, const std::string& text) { SetVariableText(name, text.c_str()); }

void ConnectNotice(int value) {
  if (Engine().ConnectNotice) Engine().ConnectNotice(value);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Falls back to a built-in name when no mod is active or its "game" value is empty or only blanks,
// so messages do not show a gap.
std::string ActiveGameName() {
  const ModRecord* mod = CurrentMod();
  std::string name = mod ? TrimRight(ModValue(mod, "game")) : std::string();
  return name.empty() ? std::string("Korvane") : name;
}

// A hook that is not set counts as a refusal, and Connect() then stops before it has sent the
// engine anything.
bool ActivateEngineForJoin() {
  const auto& activate = HostHooks().activate_engine;
  return activate && activate(false);
}

// The engine's "password" variable, else +password / -password.
std::string KnownPassword() {
  // Where the engine can report variables its answer is final, even an empty one; the command line
  // is consulted only when that function is missing.
  if (Engine().VariableText) {
    const char* v = Engine().VariableText("password");
    return v ? std::string(v) : std::string();
  }
  for (const char* sw : {"+password", "-password"})
    if (FindSwitch(sw, true)) return SwitchValue();
  return {};
}

// The engine's reason ("Headline: details") in the player's words: the
// details, and a refused password said as such. Progress ("Connecting to
// 1.2.3.4:27015...") has no headline and stays as it is.
std::string PlainReason(const std::string& message) {
  // A position of 0 from rfind() with start 0 is a prefix test. "Connection rejected: server is
  // full" becomes "server is full". The result is only for display; g_copy keeps the raw message,
  // because ReportFailure() looks for BADPASSWORD in it.
  if (message.rfind("BADPASSWORD", 0) == 0) return TextByNumber(kTextPasswordNotAccepted);
  for (const char* headline : {"Connection failed: ", "Connection rejected: ", "Disconnected: "})
    if (message.rfind(headline, 0) == 0) return message.substr(std::strlen(headline));
  return message;
}

// The password question names the server when its name is known.
std::string PasswordQuestion(const CServerInfo& record) {
  return record.name.empty() ? TextByNumber(kTextPassword) : FormatText(kTextNamedPassword, {record.name});
}

// --- the connect state machine ---------------------------------------------

class ConnectMachine {
 public:
  // With a record the machine goes straight to connecting; without one it works through fetching,
  // querying and choosing. The document, record and master source are borrowed and must outlive
  // Run().
  ConnectMachine(CNetGameDoc* doc, CServerInfo* record, MasterSource* masters)
      : doc_(doc), record_(record), masters_(masters) {}
  bool Run();

 private:
  // Returns false when Run() should stop, be it after success or failure; connected_ tells the two
  // apart.
  bool Step();
  void QuerySetup();
  bool QueryTick();
  void ConnectSetup();
  bool ConnectTick();
  void EndTry();
  // Reads into a local first, so a failed query leaves the last good status, and its message, in
  // g_copy.
  bool QueryStatus() {
    ClientStatus s{};
    if (!QueryClientStatus(s)) return false;
    g_copy = s;
    return true;
  }

  CNetGameDoc* doc_;
  CServerInfo* record_;
  MasterSource* masters_;
  // Set only when Run() had to create the document itself. doc_ and the candidate pointers then
  // refer into it, so it may be released only after the last step.
  std::unique_ptr<CNetGameDoc> own_doc_;
  // 1 is fetching the master list, 2 querying the listed servers, 3 connecting. It only moves
  // forward within a run.
  int phase_ = 0;
  double phase_start_ = 0, phase_limit_ = kPhaseOneLimit;
  // Pointers to records in the document's list, best first; next_candidate_ is the index of the
  // one to try after current_.
  std::vector<CServerInfo*> candidates_;
  size_t next_candidate_ = 0;
  CServerInfo* current_ = nullptr;
  // open_sockets_ counts the query sockets held against the document's limit, and each open and
  // close must be matched by a change here. active_ counts the records still being asked in the
  // current pass; shown_ is the number last displayed, with -1 forcing the first display.
  int open_sockets_ = 0, active_ = 0, shown_ = -1;
  // connect_issued_ stays set once a connect command has gone out, so that Step() does not take
  // any earlier state for success. loading_ suspends the time limit while the engine loads.
  bool connect_issued_ = false, connected_ = false, try_in_progress_ = false, loading_ = false;
  int last_state_ = kConnNotConnected, result_ = 0;
  double try_start_ = 0, last_update_ = -1;
  std::string detail_;
};

bool ConnectMachine::Run() {
  phase_limit_ = kPhaseOneLimit;
  phase_start_ = BrowserNow();
  ConnectMsg("scr_connectmsg", "Starting Network...");
  ForceEngineFrame();
  // current_ has to be set here, since ConnectSetup() returns early for a given record and picks
  // no candidate.
  if (record_) {
    current_ = record_;
    phase_ = 3;
    ConnectSetup();
  } else {
    if (!doc_) {
      DocOptions o;
      o.quick_join = true;
      o.load_file = false;
      o.rate = static_cast<int>(ConnectionRate());
      own_doc_ = std::make_unique<CNetGameDoc>(o, masters_);
      doc_ = own_doc_.get();
    }
    // A fresh list: whatever the document fetched before (while the
    // directory popup ran) may have timed out.
    doc_->StartMasterFetch();
    phase_ = 1;
  }
  // Without a readable status the outcome of a try could not be judged, so the run ends here,
  // before the game in progress is disconnected.
  ClientStatus s{};
  if (!QueryClientStatus(s)) {
    own_doc_.reset();
    ConnectMsg("scr_connectmsg", "");
    return false;
  }
  if (s.connection_state != kConnNotConnected) {
    // Every question and check is behind us: only now the game in progress
    // is left.
    ConnectMsg("scr_connectmsg2", TextByNumber(kTextLeaving));
    ExecuteCommand("disconnect\n");
    HostFlags().hidden = true;
    // One frame lets the engine act on the disconnect before the machine sends its connect
    // command.
    RunEngineFrame(0);
    // Hidden only while the old game goes: the try's texts must show.
    HostFlags().hidden = false;
  }
  // Bounded by the phase limits; the pass count is only a guard.
  for (long pass = 0; pass < 100000000L; ++pass) {
    if (!Step()) break;
  }
  ConnectMsg("scr_connectmsg", "");
  own_doc_.reset();
  return connected_;
}

bool ConnectMachine::Step() {
  // Socket events and the master fetch are advanced first, so that the phase below judges the
  // present state and not that of the pass before.
  PumpSocketEvents(1);
  doc_->TickMasterFetch();
  const double now = BrowserNow();
  switch (phase_) {
    case 1:
      if (doc_->MasterFetchActive()) {
        ConnectMsg("scr_connectmsg", doc_->status_text);
        phase_start_ = now;
      } else {
        ConnectMsg("scr_connectmsg", TextByNumber(kTextWaitingAnswers));
        phase_ = 2;
        QuerySetup();
      }
      break;
    case 2:
      if (QueryTick()) {
        ConnectMsg("scr_connectmsg", TextByNumber(kTextChoosing));
        phase_ = 3;
        ConnectSetup();
      }
      break;
    case 3:
      if (ConnectTick()) {
        // Ends whatever the last try left open in the engine, so a failed run does not connect
        // later behind the launcher.
        if (!connected_) ExecuteCommand("disconnect\n");
        return false;
      }
      break;
    default: return false;
  }
  if (phase_ == 1 && now - phase_start_ >= phase_limit_) {
    if (!doc_->servers) return false;
    ConnectMsg("scr_connectmsg", TextByNumber(kTextBestServer));
    phase_ = 2;
    QuerySetup();
  }
  RunEngineFrame(0);
  // Going on here is deliberate: in phase 3 the next ConnectTick() sees that the engine is not in
  // front and ends the run through the disconnect above.
  if (GetEngineState() == kStateBehind) return true;
  // Looks at the status on every pass, while ConnectTick() does so only twice a second, so
  // entering the game is noticed without that delay.
  if (connect_issued_) {
    ClientStatus s{};
    if (QueryClientStatus(s) && InGame(s)) {
      connected_ = true;
      return false;
    }
  }
  return !connected_;
}

void ConnectMachine::QuerySetup() {
  int count = 0;
  if (!record_) {
    ConnectMsg("scr_connectmsg", TextByNumber(kTextFindingGame));
    const double now = BrowserNow();
    for (CServerInfo* s = doc_->servers; s; s = s->next) {
      // LAN records and those hidden by the filters are not queried; QueryTick() skips the same
      // ones.
      if (s->lan || s->filtered) continue;
      // The old socket is closed before the record is queued again, because open_sockets_ restarts
      // from zero below and would not include it.
      s->CloseSocket();
      s->FreePlayers();
      s->status = Queued;
      s->retry_count = 0;
      s->last_send_time = now;
      s->svping = 0.0;
      s->noresponse = false;
      ++count;
    }
  } else {
    count = 1;
  }
  (void)count;
  open_sockets_ = 0;
  shown_ = -1;
  active_ = 0;
  phase_start_ = BrowserNow();
  // Starts the idle clock now. With an old reply time the idle test in QueryTick() could end the
  // phase before the servers had a chance to answer.
  SetLastReplyTime(static_cast<float>(phase_start_));
}

// Moves each record one stage further and returns true when the query phase is over.
bool ConnectMachine::QueryTick() {
  const double now = BrowserNow();
  active_ = 0;
  auto tick = [&](CServerInfo& s) {
    if (s.lan || (!record_ && s.filtered)) return;
    if (s.status == Idle || s.status == Done) {
      // A finished record gives up its socket on the pass after it finished, which frees a slot
      // for one still queued.
      if (s.socket) {
        s.CloseSocket();
        --open_sockets_;
      }
      return;
    }
    ++active_;
    if (now - s.last_send_time >= doc_->timeout) {
      // The count is compared before it is raised: with 2 retries, timeouts that find 0 and 1 try
      // again, and the one that finds 2 gives up.
      if (s.retry_count++ < doc_->retries) {
        if (s.status == ConnectFailed) {
          BindQuerySocket(s);
          if (!s.socket) --open_sockets_;
          s.last_send_time = now;
        } else if (s.status == InfoSent) {
          SendInfo(s);
          s.last_send_time = now;
        }
        return;
      }
      // Relies on the order of the status values: anything before InfoAnswered means no answer
      // came, so the record becomes Idle and cannot be a candidate. Later stages have usable info
      // and count as Done.
      if (s.status < InfoAnswered) {
        s.status = Idle;
        s.noresponse = true;
      } else {
        s.status = Done;
      }
      return;
    }
    switch (s.status) {
      case Queued:
        if (open_sockets_ >= doc_->socket_limit) {
          // Waiting for a free socket must not use up the timeout, so the clock is moved along
          // until the record gets its turn.
          s.last_send_time = now;
          return;
        }
        if (!OpenQuerySocket(s)) return;
        ++open_sockets_;
        s.retry_count = 0;
        // When opening and binding succeed at once, a queued record goes on to its first info
        // request in the same pass. Otherwise it stays at the stage reached and is picked up again
        // later.
        [[fallthrough]];
      case SocketOpen:
        s.last_send_time = now;
        s.retry_count = 0;
        if (!BindQuerySocket(s)) {
          // A failed bind may have dropped the socket; only then is its slot given back. A socket
          // that is still there keeps counting.
          if (!s.socket) --open_sockets_;
          return;
        }
        [[fallthrough]];
      case Connected:
        s.last_send_time = now;
        SendInfo(s);
        return;
      case ConnectFailed:
      case InfoSent: return;
      default: s.status = Done; return;
    }
  };
  if (record_) tick(*record_);
  else
    for (CServerInfo* s = doc_->servers; s; s = s->next) tick(*s);
  if (active_ != shown_) {
    shown_ = active_;
    char line[64];
    std::snprintf(line, sizeof line, "%i servers left...\n", active_);
    ConnectMsg("scr_connectmsg1", line);
  }
  if (active_ == 0) return true;
  // Ends early only when fewer servers are left than sockets allowed, so none is waiting merely
  // for a slot, and no reply has come for the idle limit.
  return active_ < doc_->socket_limit && now - LastReplyTime() > kQueryIdleLimit;
}

void ConnectMachine::ConnectSetup() {
  connected_ = false;
  try_in_progress_ = false;
  // From here on the limit applies to a single connection try, not to a phase.
  phase_limit_ = ConnectTimeLimit();
  if (record_) return;
  std::string current_server;
  ClientStatus s{};
  if (QueryClientStatus(s) && s.connection_state != kConnNotConnected) {
    // The address is written without a port, the form in which ChooseCandidates() compares it with
    // a record's address.
    char ip[32];
    std::snprintf(ip, sizeof ip, "%i.%i.%i.%i", s.server_ip[0], s.server_ip[1], s.server_ip[2], s.server_ip[3]);
    current_server = ip;
  }
  const std::string known = KnownPassword();
  // A password of "none" counts as having none, as it does in Connect(), so protected servers are
  // then left out.
  candidates_ = ChooseCandidates(doc_->servers, ConnectionRate(), ActiveGameDir(), CurrentMod() != nullptr,
                                 current_server, !known.empty() && !EqualNoCase(known, "none"));
  next_candidate_ = 0;
  current_ = nullptr;
  if (candidates_.empty()) {
    SetMessage(g_copy, FormatText(kTextNoServer, {ActiveGameName()}));
    return;
  }
  current_ = candidates_[next_candidate_++];
}

void ConnectMachine::EndTry() {
  try_in_progress_ = false;
  loading_ = false;
  // With no further candidate, or with a given record, current_ becomes null, and the next
  // ConnectTick() ends the machine on that.
  current_ = (!record_ && next_candidate_ < candidates_.size()) ? candidates_[next_candidate_++] : nullptr;
}

bool ConnectMachine::ConnectTick() {
  if (!current_ || connected_ || GetEngineState() != kStateFront) return true;
  const bool have_status = QueryStatus();
  const double now = BrowserNow();
  // The first pass of a try only sends the command. As last_update_ is set to now, the status is
  // not judged for half a second; judged at once, "not connected" would be taken for a refusal.
  if (!try_in_progress_) {
    std::string command = ConnectCommand(*current_);
    if (command.empty()) {
      // Nothing that could be sent: this candidate fails at once.
      SetMessage(g_copy, "Connection failed: the server address is not usable.");
      EndTry();
      return false;
    }
    g_tried_name = current_->name;
    ExecuteCommand(command);
    connect_issued_ = true;
    last_state_ = kConnNotConnected;
    result_ = 0;
    phase_limit_ = ConnectTimeLimit();
    try_start_ = last_update_ = now;
    try_in_progress_ = true;
    detail_.clear();
    return false;
  }
  const double elapsed = now - try_start_;
  bool timed_out = !loading_ && elapsed > phase_limit_;
  if (!timed_out && now - last_update_ >= kUpdateInterval) {
    last_update_ = now;
    if (have_status) {
      loading_ = false;
      detail_ = PlainReason(MessageOf(g_copy));
      int state = g_copy.connection_state;
      if (state != last_state_) {
        // A change to another connection state is progress, so the time limit starts afresh.
        if (state != kConnNotConnected) try_start_ = now;
        last_state_ = state;
      }
      // In game is success and not connected is failure. Loading restarts the clock on each update
      // and switches the limit off; other states leave the try running.
      if (state == kConnInGame) result_ = 1;
      else if (state == kConnNotConnected) result_ = 2;
      else if (state == kConnLoading) {
        try_start_ = now;
        loading_ = true;
      }
    }
    ConnectMsg("scr_connectmsg", FormatText(kTextAsking, {current_->name}));
    if (loading_) {
      ConnectMsg("scr_connectmsg1", detail_);
    } else {
      ConnectMsg("scr_connectmsg1", FormatText(kTextSecondsLeft, {static_cast<long long>(phase_limit_ - elapsed)}));
      ConnectMsg("scr_connectmsg2", detail_);
    }
    if (result_ == 2) {
      // The reason stays on the loading screen long enough to be read.
      RunEngineFrame(0);
      Pause(750);
    }
  }
  if (result_ == 1) {
    connected_ = true;
    ConnectMsg("scr_connectmsg", FormatText(kTextConnected, {current_->name}));
    return true;
  }
  if (result_ == 2 || timed_out) {
    // On a timeout the engine gives no reason of its own, so one is written in the same "Headline:
    // details" form that ReportFailure() splits.
    if (timed_out && result_ != 2) SetMessage(g_copy, "Connection failed: the server did not answer in time.");
    EndTry();
  }
  return false;
}

}  // namespace

// --- hooks ------------------------------------------------------------------

void SetTextPrompt(TextPrompt prompt) { Prompt() = std::move(prompt); }
void SetDirectoryPopup(DirectoryPopup popup) { Popup() = std::move(popup); }

bool AskText(const std::string& message, bool hidden, std::string* text) {
  return Prompt() && Prompt()(message, hidden, text);
}

bool QuickJoinMode() { return g_quick_join; }
const ClientStatus& ConnectStatusCopy() { return g_copy; }
// Call before a new attempt. Otherwise a try that stops early, for instance at a cancelled
// password question, would be reported with the message and server name of the one before.
void ClearConnectStatusCopy() {
  g_copy = ClientStatus{};
  g_tried_name.clear();
}

// --- scores -------------------------------------------------------------------

int ConnectTimeLimit() {
  // Seconds allowed for one try. "-timeout" overrides both the default and the values per game
  // directory, but not below 20: "-timeout 5" gives 20, and so does a value that is not a number.
  int limit = 120;
  if (FindSwitch("-vellum")) {
    std::string dir = AsciiLowered(ActiveGameDir());
    limit = dir == "opl" ? 800 : dir == "brawl" ? 400 : dir == "tactix" ? 1200 : dir == "bunker" ? 800 : 400;
  }
  if (FindSwitch("-timeout", true) && !SwitchValue().empty()) limit = std::max(std::atoi(SwitchValue().c_str()), 20);
  return limit;
}

int SuggestedSize(float rate) {
  // The bounds are exclusive: a rate of exactly 9500 gives 24, not 32. The result is at least 4,
  // so SizeScore() can divide by it.
  if (rate > 9500) return 32;
  if (rate > 4900) return 24;
  if (rate > 3400) return 16;
  if (rate > 2900) return 10;
  if (rate > 2400) return 6;
  return 4;
}

int SizeScore(int m, int s) {
  // Full marks up to the suggested size, then falling evenly to 0 at twice that size. With s = 16,
  // 24 slots score 100 - 8 * 100 / 16 = 50, and 32 slots score 0.
  if (m <= s) return 100;
  if (m > 2 * s) return 0;
  return 100 - (m - s) * 100 / s;
}

int PingScore(double svping) {
  // svping is in seconds, and exactly 0 means no measurement. 0.2 s is 200 ms and scores (800 -
  // 200) * 2 / 15 = 80; the line meets 100 at 50 ms and 0 at 800 ms.
  if (svping == 0.0) return 0;
  double t = 1000.0 * svping;
  if (t < 50) return 100;
  if (t > 800) return 0;
  return static_cast<int>((800 - t) * 2 / 15);
}

int PlayerScore(int c, int m) {
  // Empty and full servers score 0; the best is half full. With 16 slots h is 8, so 4 or 12
  // players score 20 + 80 * 4 / 8 = 60 and 8 players score 100. The lower bound of 1 for h avoids
  // a division by zero, and the clamp catches counts above the maximum.
  if (m == 0 || c == 0 || c == m) return 0;
  int h = std::max(m / 2, 1);
  int score = 20 + 80 * (h - std::abs(h - c)) / h;
  return std::clamp(score, 20, 100);
}

int CompareCandidates(const CServerInfo& p, const CServerInfo& q, float rate) {
  // Negative puts p first. The tests run from the strongest reason to the weakest, and a later one
  // matters only when all before it are equal: proxy, measured ping, known map, dedicated type,
  // nonzero player score, weighted total, serial.
  if (p.proxy != q.proxy) return p.proxy ? -1 : 1;
  if ((p.svping != 0.0) != (q.svping != 0.0)) return p.svping != 0.0 ? -1 : 1;
  if (p.svping == 0.0) return 0;
  const bool pmap = p.map != "?", qmap = q.map != "?";
  if (pmap != qmap) return pmap ? -1 : 1;
  if (!pmap) return 0;
  const bool pd = p.svtype == 'd', qd = q.svtype == 'd';
  if (pd != qd) return pd ? -1 : 1;
  const int pp = PlayerScore(p.currentplayers, p.maxplayers), qp = PlayerScore(q.currentplayers, q.maxplayers);
  if ((pp != 0) != (qp != 0)) return pp != 0 ? -1 : 1;
  const int s = SuggestedSize(rate);
  // At a rate of 10000 (size 32), 16 slots, 200 ms and 8 players give 5 * 100 + 4 * 80 + 3 * 100 =
  // 1120. 32 slots, 50 ms and 4 players give 500 + 400 + 3 * 40 = 1020, so the first server wins
  // despite its slower ping.
  const int pt = 5 * SizeScore(p.maxplayers, s) + 4 * PingScore(p.svping) + 3 * pp;
  const int qt = 5 * SizeScore(q.maxplayers, s) + 4 * PingScore(q.svping) + 3 * qp;
  if (pt != qt) return pt > qt ? -1 : 1;
  if (p.serial != q.serial) return p.serial < q.serial ? -1 : 1;
  return 0;
}

std::vector<CServerInfo*> ChooseCandidates(CServerInfo* head, float rate, const std::string& active_game_dir,
                                           bool game_active, const std::string& current_server, bool have_password) {
  std::vector<CServerInfo*> out;
  for (CServerInfo* s = head; s; s = s->next) {
    if (s->status != Done || s->noresponse || s->svping == 0.0 || s->maxplayers <= 1 ||
        s->currentplayers >= s->maxplayers)
      continue;
    if (game_active && (s->dir.empty() || !EqualNoCase(LastPathPart(s->dir), active_game_dir))) continue;
    if (!current_server.empty() && EqualNoCase(s->address, current_server)) continue;
    // Protocol 0 does not rule a server out; only a differing nonzero one does. Connect() applies
    // the same rule.
    if (s->protocol != 0 && s->protocol != kLauncherProtocol) continue;
    if (s->dir != kBrandedGameDir) continue;
    if (s->password && !have_password) continue;
    out.push_back(s);
  }
  // Equal ranks keep the order of creation.
  std::stable_sort(out.begin(), out.end(),
                   [rate](const CServerInfo* a, const CServerInfo* b) { return CompareCandidates(*a, *b, rate) < 0; });
  // Links the records from the back, so each points to the next best and the last one to null.
  CServerInfo* prev = nullptr;
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    (*it)->next_candidate = prev;
    prev = *it;
  }
  return out;
}

void SortByBest(CServerInfo*& head, float rate) {
  // Only the links change: the records are collected, sorted and chained again from the back,
  // which leaves the best one in head. Pointers to records stay valid.
  std::vector<CServerInfo*> v;
  for (CServerInfo* s = head; s; s = s->next) v.push_back(s);
  std::stable_sort(v.begin(), v.end(),
                   [rate](const CServerInfo* a, const CServerInfo* b) { return CompareCandidates(*a, *b, rate) < 0; });
  head = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    (*it)->next = head;
    head = *it;
  }
}

// --- the join -----------------------------------------------------------------

std::string ConnectCommand(const CServerInfo& record) {
  // The player's name goes between quotes into a console command, so it is cleaned first. It
  // precedes the connect command so that the server is joined under that name.
  const std::string name = "name \"" + CleanConsoleWord(PlayerName()) + "\"\n";
  if (record.lan) {
    // A LAN record carries host and port in its name. The text becomes part of a command, so
    // anything not of that form yields an empty command, which ConnectTick() treats as a failed
    // candidate.
    if (!IsHostPort(record.name)) return {};
    return name + "connect " + record.name + "\n";
  }
  if (record.port < 1 || record.port > 65535) return {};
  std::string target = record.address + ":" + std::to_string(record.port);
  if (record.address.find(':') != std::string::npos || !IsHostPort(target)) return {};
  return name + "connect " + target + "\n";
}

bool CheckBeforeJoining(CNetGameDoc& doc, CServerInfo& record) {
  if (FindSwitch("-nocheck")) return true;
  const bool full = record.maxplayers > 0 && record.currentplayers >= record.maxplayers;
  if (!full && record.last_info_time >= 0 && BrowserNow() - record.last_info_time <= kFreshInfo) return true;
  // A negative time serves as a marker: if it is still negative after the check, no reply has
  // arrived.
  record.last_info_time = -1.0;
  doc.CheckBeforeJoining(&record);
  if (record.last_info_time < 0) {
    ShowTextFormatted(0, kTextSilent, {record.name});
    return false;
  }
  if (record.maxplayers > 0 && record.currentplayers >= record.maxplayers) {
    // Full: the player may wait in line instead of trying again and again.
    if (ShowPrompt(kPromptKindYesNo, FormatText(kTextFullWait, {record.name})) != kPromptYes) return false;
    const WaitLineResult waited = WaitForFreeSlot(record, CDialog::Stack().empty() ? nullptr : CDialog::Stack().back());
    if (waited == WaitLineResult::kGaveUp) ShowTextFormatted(1, kTextWaitGaveUp, {record.name});
    return waited == WaitLineResult::kFree;
  }
  return true;
}

bool Connect(CNetGameDoc* doc, CServerInfo* record, MasterSource* masters) {
  // All refusals and questions come before the engine is activated, so a player who cancels keeps
  // the game in progress.
  if (record && record->protocol != 0 && record->protocol != kLauncherProtocol) {
    ShowText(0, kTextProtocol);
    return false;
  }
  std::string password_command;
  if (record && record->password) {
    std::string known = KnownPassword();
    if (known.empty() || EqualNoCase(known, "none")) {
      std::string typed;
      ClientStatus now{};
      const bool leaves = QueryClientStatus(now) && InGame(now);
      const std::string question = PasswordQuestion(*record);
      const std::string ask = leaves ? FormatText(kTextPasswordLeaves, {question}) : question;
      if (!AskText(ask, true, &typed) || typed.empty() || typed.size() > kPasswordMax)
        return false;
      password_command = PasswordCommand(typed);
    }
  }
  if (!ActivateEngineForJoin()) return false;
  // The password must reach the engine before the machine issues its connect command.
  if (!password_command.empty()) ExecuteCommand(password_command);
  ForceEngineFrame();
  ConnectNotice(16);
  HostFlags().connecting = true;
  ConnectMachine machine(doc, record, masters);
  const bool machine_ok = machine.Run();
  HostFlags().connecting = false;
  for (const char* v : {"scr_connectmsg", "scr_connectmsg1", "scr_connectmsg2"}) SetVariableText(v, "0");
  ClientStatus s{};
  // The status is read once more, because the machine's success is only accepted if the engine is
  // still in a game now.
  const bool ok = machine_ok && QueryClientStatus(s) && InGame(s);
  ConnectNotice(2);
  if (!ok || GetEngineState() == kStateBehind) {
    HostFlags().hidden = false;
    SetHostState(kStateBehind);
    return false;
  }
  ExecuteCommand("hideconsole\n");
  // A quick join has no record here, so only servers joined by choice are remembered.
  if (record) RememberJoinedServer(record->address, record->port, record->name, std::time(nullptr));
  char rate[64];
  std::snprintf(rate, sizeof rate, "rate %f\n", double(ConnectionRate()));
  ExecuteCommand(rate);
  return true;
}

// True means that a new password has been handed to the engine and the caller should try again;
// false means that the failure was shown or there was nothing to report.
bool ReportFailure() {
  ClientStatus own{};
  if (!QueryClientStatus(own)) return false;
  const std::string message = MessageOf(g_copy);
  if (message.empty()) return false;
  std::string reason = "Could not complete connection attempt.";
  // Keeps what follows the first colon, without leading blanks: "Connection failed: the server did
  // not answer in time." becomes "the server did not answer in time."
  if (size_t colon = message.find(':'); colon != std::string::npos) {
    reason = message.substr(colon + 1);
    size_t start = reason.find_first_not_of(' ');
    reason = start == std::string::npos ? std::string() : reason.substr(start);
  }
  if (message.find("BADPASSWORD") != std::string::npos) {
    // The player sees that the server refused the password, not the first
    // question once more.
    const std::string ask = !g_tried_name.empty() ? FormatText(kTextNamedPasswordAgain, {g_tried_name})
                                                  : FormatText(kTextPasswordRefused, {reason});
    std::string typed;
    if (!AskText(ask, true, &typed) || typed.empty() || typed.size() > kPasswordMax) return false;
    ExecuteCommand(PasswordCommand(typed));
    return true;
  }
  if (!g_tried_name.empty()) ShowTextFormatted(0, kTextCouldNotJoin, {g_tried_name, reason});
  else ShowTextFormatted(0, kTextCouldNotConnect, {reason});
  return false;
}

std::string ActiveGameDir() {
  const ModRecord* mod = CurrentMod();
  std::string dir = mod ? ModValue(mod, "gamedir") : std::string();
  return dir.empty() ? std::string("tessaly") : dir;
}

namespace {
JoinInstallHook g_join_install;
}  // namespace

void SetJoinInstallHook(JoinInstallHook hook) { g_join_install = std::move(hook); }

bool FollowServersGame(const CServerInfo& record) {
  const std::string dir(LastPathPart(record.dir));
  // The base game's servers are joined as they always were.
  if (dir.empty() || EqualNoCase(dir, ActiveGameDir()) || EqualNoCase(dir, kBaseGameDir)) return true;
  // A registered mod is activated after the player agrees, and only a result of Activated lets the
  // join go on.
  if (const ModRecord* mod = FindRegisteredMod(dir.c_str())) {
    const std::string game = ModValue(mod, "game").empty() ? dir : ModValue(mod, "game");
    if (ShowTextFormatted(0, 2330, {record.name, game}) != kPromptOk) return false;
    return ActivateMod(mod) == ModActivation::Activated;
  }
  // The edition's servers are joined as they always were.
  if (EqualNoCase(dir, kEditionGameDir)) return true;
  if (!g_join_install) {
    ShowTextFormatted(1, 2332, {record.name, dir});
    return false;
  }
  if (ShowTextFormatted(0, 2331, {record.name, dir}) != kPromptOk) return false;
  // The install activates the mod once it is in place.
  return g_join_install(dir) && EqualNoCase(ActiveGameDir(), dir);
}

void JoinServer(CNetGameDoc& doc, CServerInfo* record, const JoinDialog& dialog) {
  if (!record) return;
  if (!CheckBeforeJoining(doc, *record)) return;
  // The check above may take a while, and the list may have changed meanwhile. The pointer is
  // therefore only compared until it is found in the list, and its filtered mark is read after
  // that.
  bool listed = false;
  for (CServerInfo* s = doc.servers; s; s = s->next)
    if (s == record) listed = true;
  if (!listed || record->filtered) {
    if (dialog.redraw) dialog.redraw();
    return;
  }
  if (!FollowServersGame(*record)) return;
  // Repeats only while ReportFailure() returns true, that is, as long as the player keeps entering
  // a password after a refusal.
  for (;;) {
    ClearConnectStatusCopy();
    HostFlags().hidden = false;
    if (Connect(&doc, record)) {
      if (dialog.hide_for_game) dialog.hide_for_game();
      break;
    }
    SetHostState(kStateBehind);
    ShowLauncher();
    if (dialog.redraw) dialog.redraw();
    if (dialog.return_after_failure) dialog.return_after_failure();
    if (!ReportFailure()) break;
  }
  if (dialog.join_finished) dialog.join_finished();
}

void QuickJoin(const JoinDialog& dialog, MasterSource* masters) {
  // Stays set while the popup, the connection and the failure report run; the inner block destroys
  // the document before the flag is cleared.
  g_quick_join = true;
  {
    DocOptions o;
    o.quick_join = true;
    o.load_file = false;
    o.rate = static_cast<int>(ConnectionRate());
    CNetGameDoc doc(o, masters);
    bool go_on = true;
    // The popup works on the same document that is used for connecting; if it returns false, the
    // quick join ends without a try or a message.
    if (Popup()) go_on = Popup()(doc);
    if (go_on) {
      ClearConnectStatusCopy();
      if (Connect(&doc, nullptr, masters)) {
        if (dialog.hide_for_game) dialog.hide_for_game();
      } else {
        SetHostState(kStateBehind);
        ShowLauncher();
        if (dialog.return_after_failure) dialog.return_after_failure();
        ReportFailure();
      }
    }
  }
  g_quick_join = false;
}

}  // namespace kv

/*
 * Runs one chat errand per call: list the rooms, find a user, or join a room and talk. RunChatTool
 * parses the arguments, sets up the search path if none is ready, loads the server list and drives
 * one CChatClient through SearchUser, ListRooms or Converse. The client reports back through
 * ToolPanel, which writes text or JSON, while Outbox queues the lines to send. The wait hook and
 * the diagnostic sink are set before the first exchange, and guard objects clear them on every
 * return.
 */
#include "chat_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <ostream>
#include <sstream>

#include "base/launcher.h"
#include "base/utf8.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "online/chat_client.h"
#include "online/easy_socket.h"
#include "online/online_diagnostics.h"
#include "online/server_lists.h"
#include "platform/clock.h"

namespace kv {

namespace {

constexpr const char* kUsage =
    "usage: korvane-chat [--comm FILE] --rooms [--json]\n"
    "       korvane-chat [--comm FILE] --room NAME --name NICK [--say TEXT]... [--listen SECONDS] [--json]\n"
    "       korvane-chat [--comm FILE] --find NICK [--json]\n"
    "Run from the game directory: the comm list of the online servers is read there unless --comm names one.\n"
    "--room joins the first room whose name begins with NAME (any case), sends the --say lines (\"--say -\":\n"
    "the lines of standard input) and prints every line received as \"NICK: text\" (or one JSON object a\n"
    "line) until SECONDS after joining. A room password is read from KORVANE_CHAT_PASSWORD.\n"
    "--timeout SECONDS bounds the whole run (every mode); without it each exchange keeps its own limits.\n"
    "Exit codes: 0 done, 1 no such room or user, 2 bad arguments, 3 the online service did not answer.\n";

constexpr const char* kPasswordVariable = "KORVANE_CHAT_PASSWORD";

// Texts as the launcher shows them: JSON strings that decode to the same
// characters, and terminal text in UTF-8 where no byte of other people's
// text can act as a control sequence.
std::string Json(std::string_view text) { return JsonString(text); }

// Drops line breaks first, so that "a\r\nb" reaches TerminalText as "ab" and a message cannot
// break its own output line.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return TerminalText(out);
}

// Strips the whole run of trailing CR and LF, not just one pair: "hi\r\n\n" gives "hi". Breaks
// inside the text stay.
std::string WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return std::string(text);
}

// Counts bytes, so a name with multi-byte characters reaches 255 sooner. The loop takes unsigned
// char because a signed one would make UTF-8 bytes negative and fail them as control characters.
bool ValidNick(const std::string& nick) {
  if (nick.empty() || nick.size() > 255) return false;
  for (unsigned char c : nick)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Prints what the client shows: chat lines on standard output, notices of
// the launcher (texts) on standard error.
class ToolPanel : public ChatPanel {
 public:
  ToolPanel(std::ostream& out, std::ostream& err, bool json) : out_(out), err_(err), json_(json) {}

  // A null sender marks a notice, which is not counted as a chat line. With JSON it stays on
  // standard output as an object of its own type; as plain text it goes to standard error.
  void ShowLine(const char* sender, std::string_view text) override {
    if (!sender) {
      const std::string t = WithoutLineEnd(text);
      if (json_) out_ << "{\"type\": \"notice\", \"text\": " << Json(t) << "}\n" << std::flush;
      else err_ << "korvane-chat: " << Printable(t) << "\n" << std::flush;
      return;
    }
    ++lines_;
    // Converse compares this count with the lines it sent to learn whether they have come back
    // through the room.
    if (own_ == sender) ++own_lines_;
    if (json_)
      out_ << "{\"type\": \"line\", \"from\": " << Json(sender) << ", \"text\": " << Json(WithoutLineEnd(text))
           << "}\n";
    else
      out_ << Printable(sender) << ": " << Printable(text) << "\n";
    // Flushed after each line so that a script reading a pipe gets it at once.
    out_ << std::flush;
  }
  // Counts own lines as ShowLine does, so one that comes back as an emote also counts as echoed.
  // The sender must not be null here.
  void ShowEmote(const char* sender, std::string_view text) override {
    ++lines_;
    if (own_ == sender) ++own_lines_;
    if (json_)
      out_ << "{\"type\": \"emote\", \"from\": " << Json(sender) << ", \"text\": " << Json(WithoutLineEnd(text))
           << "}\n";
    else
      out_ << "* " << Printable(sender) << " " << Printable(text) << "\n";
    out_ << std::flush;
  }
  void SetOwnName(const std::string& name) override { own_ = name; }
  void AddUser(const CChatUser& user) override { Event("joined", user.name); }
  void RemoveUser(const CChatUser& user) override { Event("left", user.name); }

  int own_lines() const { return own_lines_; }

 private:
  // `what` enters the JSON unescaped, so it must be a plain word; only the name is escaped.
  void Event(const char* what, const char* name) {
    if (json_) out_ << "{\"type\": \"" << what << "\", \"name\": " << Json(name) << "}\n" << std::flush;
    else err_ << "korvane-chat: " << Printable(name) << " " << what << "\n" << std::flush;
  }

  std::ostream& out_;
  std::ostream& err_;
  bool json_;
  std::string own_;
  int lines_ = 0, own_lines_ = 0;
};

// Fills `lists` from --comm or the search path. A list that reads well but names no directory
// server fails too, so the run ends before any exchange.
bool LoadCommList(const ChatToolOptions& o, ServerLists& lists, std::string* error) {
  std::string text, name;
  if (!o.comm_file.empty()) {
    std::ifstream in(o.comm_file, std::ios::binary);
    if (!in) {
      *error = "cannot read " + o.comm_file;
      return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    name = o.comm_file;
  } else {
    name = "orbcomm.lst";
    auto loaded = LoadFile(name);
    if (!loaded) {
      *error = "no " + name + " here: run from the game directory or give --comm FILE";
      return false;
    }
    text = *loaded;
  }
  lists.Read(text, name);
  if (lists.List(ServerListKind::kDirectory).empty()) {
    *error = name + " names no directory (Lodestar) server";
    return false;
  }
  return true;
}

// Lines still to send: the --say words, then standard input as it comes.
class Outbox {
 public:
  // "-" only sets a flag, so its place among the other words is lost: with `--say - --say bye`,
  // "bye" goes out before anything from standard input.
  Outbox(const std::vector<std::string>& say, int input_fd) : input_fd_(input_fd) {
    for (const std::string& s : say) {
      if (s == "-") reading_ = true;
      else lines_.push_back(s);
    }
  }
  // empty() means nothing to send right now; done() also means that nothing more can come.
  bool done() const { return lines_.empty() && !reading_; }
  bool empty() const { return lines_.empty(); }
  // Call only when empty() is false: front() of an empty deque is undefined.
  std::string Take() {
    std::string s = lines_.front();
    lines_.pop_front();
    return s;
  }
  // Reads what standard input has ready, without waiting.
  void Read() {
    if (!reading_) return;
    for (;;) {
      pollfd p{input_fd_, POLLIN, 0};
      // The zero timeout keeps the loop from blocking: read() runs only when poll reports
      // something, which includes the end of input.
      if (::poll(&p, 1, 0) <= 0) return;
      char buf[1024];
      ssize_t n = ::read(input_fd_, buf, sizeof buf);
      // End of input or a read error. A last line without a newline is still queued, and clearing
      // reading_ lets done() become true.
      if (n <= 0) {
        if (!partial_.empty()) lines_.push_back(partial_);
        partial_.clear();
        reading_ = false;
        return;
      }
      partial_.append(buf, static_cast<size_t>(n));
      size_t end;
      // Reads need not end at line ends: "hel" followed by "lo\nyo" queues "hello" and keeps "yo"
      // in partial_. Blank lines are not queued.
      while ((end = partial_.find('\n')) != std::string::npos) {
        std::string line = WithoutLineEnd(partial_.substr(0, end));
        partial_.erase(0, end + 1);
        if (!line.empty()) lines_.push_back(line);
      }
    }
  }

 private:
  int input_fd_;
  bool reading_ = false;
  std::deque<std::string> lines_;
  std::string partial_;
};

// Prints the rooms already fetched, without any exchange of its own. In JSON the separator comes
// before each entry, so an empty list comes out as "[]".
int ListRooms(CChatClient& chat, bool json, std::ostream& out) {
  if (json) {
    out << "[";
    for (size_t i = 0; i < chat.rooms().size(); ++i) {
      const CChatRoom* r = chat.rooms().at(i);
      out << (i ? ",\n  " : "\n  ") << "{\"name\": " << Json(r->name) << ", \"users\": " << r->users
          << ", \"address\": " << Json(r->address) << ", \"answered\": " << (r->answered ? "true" : "false") << "}";
    }
    out << (chat.rooms().empty() ? "]\n" : "\n]\n");
    return kChatExitOk;
  }
  char line[256];
  // The widths match the rows below: 32 columns of name, a space, five for the count, two spaces,
  // then the address.
  std::snprintf(line, sizeof line, "%-32s %5s  %s\n", "ROOM", "USERS", "ADDRESS");
  out << line;
  for (size_t i = 0; i < chat.rooms().size(); ++i) {
    const CChatRoom* r = chat.rooms().at(i);
    // The name's cell is counted in terminal columns, not bytes.
    std::snprintf(line, sizeof line, " %5s  %s\n", r->answered ? std::to_string(r->users).c_str() : "?", r->address);
    out << TerminalCell(r->name, 32) << line;
  }
  return kChatExitOk;
}

// Joins, then loops over reading input, sending at most one line and polling, until everything is
// sent, listened for and echoed.
int Converse(CChatClient& chat, ToolPanel& panel, const ChatToolOptions& o, int input_fd) {
  // Looking the room up first tells a missing room (exit 1) from one that could not be joined.
  if (!chat.rooms().FindByPrefix(o.room)) {
    chat.JoinRoomByName(o.room);  // says that no room begins with the name
    return kChatExitNotFound;
  }
  if (!chat.JoinRoomByName(o.room)) {
    const CChatRoom* room = chat.rooms().FindByPrefix(o.room);
    // A full room gives the same exit code as a missing one; any other failed join counts as no
    // service.
    return room && room->users >= kRoomFullUsers ? kChatExitNotFound : kChatExitNoService;
  }
  Outbox outbox(o.say, input_fd);
  int sent = 0;
  const double joined = MonotonicSeconds();
  double echo_deadline = 0;
  for (;;) {
    outbox.Read();
    const double now = MonotonicSeconds();
    // Lines wait in the queue until the client allows the next send, while Poll below keeps
    // printing what others say.
    if (!outbox.empty() && now >= chat.NextSendAllowedAt() && chat.connected()) {
      // Conversion comes before the cut because it can lengthen the text: a Latin-1 e-acute grows
      // from one byte to two. The line end is added last, so the cut cannot remove it.
      const std::string line(Utf8Prefix(ToUtf8(outbox.Take()), kChatLineMax));
      if (chat.SendChatText(line + "\r\n")) ++sent;
      // Every send restarts the two seconds. If the last of two lines goes out at second 10 and
      // only one echo arrives, the wait ends at second 12.
      echo_deadline = MonotonicSeconds() + 2;
    }
    chat.Poll();
    if (BlockingWaitCancelled()) return kChatExitNoService;  // --timeout ran out
    // While lost() holds, the loop keeps polling and the send step waits for connected(); a client
    // that is neither connected nor lost ends the run.
    if (!chat.connected() && !chat.lost()) return kChatExitNoService;
    const bool listened = MonotonicSeconds() - joined >= o.listen;
    // Own lines come back through the room: wait for them (briefly) so
    // that a script's last words are out before the connection closes.
    const bool echoed = panel.own_lines() >= sent || MonotonicSeconds() >= echo_deadline;
    if (outbox.done() && listened && echoed) return kChatExitOk;
    if (outbox.empty() && !outbox.done()) {
      // Waiting on standard input: a short nap instead of a busy loop.
      pollfd p{input_fd, POLLIN, 0};
      ::poll(&p, 1, 5);
    }
  }
}

}  // namespace

// Writes into *o as it goes, so after a false return the options may be half filled. A repeated
// option keeps its last value, except --say, which collects them.
bool ParseChatArgs(int argc, const char* const* argv, ChatToolOptions* o, std::string* error) {
  auto fail = [&](std::string why) {
    *error = std::move(why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rooms") {
      o->rooms = true;
      continue;
    }
    if (a == "--json") {
      o->json = true;
      continue;
    }
    if (a != "--comm" && a != "--room" && a != "--name" && a != "--say" && a != "--listen" && a != "--find" &&
        a != "--timeout")
      return fail("unknown option " + a);
    // The next word is taken as the value whatever it looks like: `--room --json` asks for a room
    // named "--json".
    if (i + 1 >= argc) return fail(a + " needs a value");
    // A terminal that is not UTF-8 hands over Latin-1: the rule reads both.
    const std::string v = ToUtf8(argv[++i]);
    if (a == "--comm") o->comm_file = v;
    else if (a == "--room") o->room = v;
    else if (a == "--name") o->name = v;
    else if (a == "--say") o->say.push_back(v);
    else if (a == "--find") o->find = v;
    else if (a == "--timeout") {
      char* end = nullptr;
      o->timeout = std::strtod(v.c_str(), &end);
      // *end rejects trailing text such as "5s". The negated range test also refuses NaN, which
      // strtod accepts and which fails every comparison. Zero is refused here, since in the
      // options it stands for no limit.
      if (v.empty() || *end || !(o->timeout > 0 && o->timeout <= 86400)) return fail("bad timeout " + v);
    } else {
      char* end = nullptr;
      o->listen = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(o->listen >= 0 && o->listen <= 86400)) return fail("bad listening time " + v);
    }
  }
  // An empty value counts as not given, so `--room ""` alone ends in this error.
  const int modes = (o->rooms ? 1 : 0) + (!o->room.empty() ? 1 : 0) + (!o->find.empty() ? 1 : 0);
  if (modes != 1) return fail("give one of --rooms, --room NAME or --find NICK");
  if (!o->room.empty() && !ValidNick(o->name)) return fail("--room needs --name NICK (1 to 255 printable characters)");
  if (o->room.empty() && (!o->name.empty() || !o->say.empty() || o->listen > 0))
    return fail("--name, --say and --listen go with --room");
  if (!o->find.empty() && !ValidNick(o->find)) return fail("bad name to find");
  return true;
}

int RunChatTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err, int input_fd) {
  // Searched before parsing, so --help wins over bad arguments and even where a value would stand.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      out << kUsage;
      return kChatExitOk;
    }
  }
  ChatToolOptions o;
  std::string error;
  if (!ParseChatArgs(argc, argv, &o, &error)) {
    err << "korvane-chat: " << error << "\n" << kUsage;
    return kChatExitUsage;
  }

  // The game directory's own files: the comm list, the room file, texts.
  if (!SearchPathReady()) {
    char cwd[4096];
    Launcher().base_dir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    // An installed copy started outside a game directory falls back to the installed data.
    if (RunningInstalled() && !FileExists(Launcher().base_dir + "/kv_res.lst")) Launcher().base_dir = GameDataDirectory();
    Launcher().user_dir = DefaultUserDirectory();
    AddGameDirectory(true, Launcher().base_dir, kBaseGameDir);
    AddGameDirectory(false, Launcher().base_dir, "opl");
    LoadResourceTexts();
    LoadTextTable();
  }
  // Diagnostics of the online layer stay off standard output.
  // They carry servers' texts (" *** Server Error : ..."), made safe like every other.
  SetOnlineDiagnosticSink([&err](const std::string& line) { err << "korvane-chat: " << Printable(line) << "\n"; });
  // The sink holds a reference to `err`, so it must not outlive this call. Being declared before
  // the client, the guard is destroyed after it, and diagnostics from its destruction still find
  // the sink.
  struct SinkReset {
    ~SinkReset() { SetOnlineDiagnosticSink({}); }
  } sink_reset;

  // The deadline is checked in every socket wait, so no exchange outlasts it.
  const double deadline = MonotonicSeconds() + o.timeout;
  if (o.timeout > 0) SetBlockingWaitHook([deadline] { return MonotonicSeconds() < deadline; });
  struct HookReset {
    ~HookReset() { SetBlockingWaitHook(nullptr); }
  } hook_reset;
  auto timed_out = [&] {
    // Checks the clock as well, since the deadline can pass between two waits. It prints the
    // message itself, so callers return as soon as it is true.
    if (!BlockingWaitCancelled() && !(o.timeout > 0 && MonotonicSeconds() >= deadline)) return false;
    err << "korvane-chat: gave up after " << o.timeout << " seconds (--timeout)\n";
    return true;
  };

  ServerLists lists;
  if (!LoadCommList(o, lists, &error)) {
    err << "korvane-chat: " << error << "\n";
    return kChatExitNoService;
  }
  // --rooms and --find take no --name, so the tool's own name stands in.
  CChatClient chat(lists, o.room.empty() ? "korvane-chat" : o.name);
  DirRequest directory;
  chat.dir_request = &directory;
  ToolPanel panel(out, err, o.json);
  chat.SetPanel(&panel);
  const char* password = std::getenv(kPasswordVariable);
  int asked = 0;
  chat.password_prompt = [&](std::string* typed) {
    // The password is offered once. A second prompt gets false, so a refused password cannot be
    // repeated without end.
    if (!password || !*password || asked++) return false;
    *typed = password;
    return true;
  };

  if (!o.find.empty()) {
    std::vector<std::string> rooms = chat.SearchUser(o.find);
    // Checked before printing, so a search cut short is not shown as a full answer.
    if (timed_out()) return kChatExitNoService;
    if (o.json) {
      out << "{\"name\": " << Json(o.find) << ", \"rooms\": [";
      for (size_t i = 0; i < rooms.size(); ++i) out << (i ? ", " : "") << Json(rooms[i]);
      out << "]}\n";
    } else {
      for (const std::string& r : rooms) out << Printable(r) << "\n";
    }
    return rooms.empty() ? kChatExitNotFound : kChatExitOk;
  }

  // Room notices (texts) of the fetch go to standard error, not into JSON.
  chat.SetPanel(nullptr);
  const bool fetched = chat.FetchRoomList();
  chat.SetPanel(&panel);
  // Tested before `fetched`, so a fetch stopped by the deadline is reported as a timeout.
  if (timed_out()) return kChatExitNoService;
  if (!fetched) {
    err << "korvane-chat: no directory server listed any rooms\n";
    return kChatExitNoService;
  }
  if (o.rooms) return ListRooms(chat, o.json, out);
  const int rc = Converse(chat, panel, o, input_fd);
  chat.Disconnect();
  // A deadline that passes while disconnecting still turns a finished talk into exit 3.
  return timed_out() ? kChatExitNoService : rc;
}

}  // namespace kv

// kvnotifyd: the freedesktop notification service on the session bus
// ($DBUS_SESSION_BUS_ADDRESS), shown as lines on standard output instead of
// pop-ups, so tests and scripts can see what a program asked the desktop to
// show and can answer with an action as a player's click would.
#include <dbus/dbus.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: kvnotifyd [--no-actions] [--markup] [--invoke KEY]\n"
    "Serves org.freedesktop.Notifications on the session bus named by\n"
    "DBUS_SESSION_BUS_ADDRESS and prints \"ready\", then a line for each\n"
    "notification: notify ID \"SUMMARY\" \"BODY\" [ACTION_KEY...].\n"
    "  --no-actions   do not offer the \"actions\" capability\n"
    "  --markup       offer \"body-markup\"\n"
    "  --invoke KEY   answer each notification that has action KEY with an\n"
    "                 ActionInvoked signal for it, as a click would\n"
    "  -h, --help     print this help\n"
    "Exit status: 0 stopped by a signal, 1 no bus or the name is taken, 2 bad arguments.\n";

// Used both as the bus name the program owns and as the interface name its method calls are
// matched on and its signals carry.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// sig_atomic_t because the signal handlers write it while the main loop reads it; the loop looks
// at it before each wait.
volatile std::sig_atomic_t g_stop = 0;

// Printable and on one line: what a client sent, quoted.
std::string Quoted(const char* s) {
  // A null pointer prints as "". Quotes and backslashes get a backslash and a newline becomes the
  // two characters \n, so a body holding a newline cannot split its record over two lines.
  std::string out = "\"";
  for (const char* p = s ? s : ""; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    if (*p == '\n') out += "\\n";
    else out += *p;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  bool actions = true, markup = false;
  std::string invoke;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // --invoke given last has no KEY after it, fails its test and ends up in the unknown option
    // branch.
    if (a == "--no-actions") actions = false;
    else if (a == "--markup") markup = true;
    else if (a == "--invoke" && i + 1 < argc) invoke = argv[++i];
    else {
      std::fprintf(stderr, "kvnotifyd: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // In place before the name is requested, so a script that sends SIGTERM as soon as it reads
  // "ready" gets an orderly end.
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGINT, [](int) { g_stop = 1; });
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* conn = dbus_bus_get(DBUS_BUS_SESSION, &err);
  if (!conn) {
    std::fprintf(stderr, "kvnotifyd: no session bus: %s\n", err.message ? err.message : "?");
    return 1;
  }
  // libdbus by default ends the process when the shared bus connection drops. With that off, a
  // lost bus makes dbus_connection_read_write return false and the main loop ends.
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  // Without DO_NOT_QUEUE a second service would wait in line for the name and receive no calls.
  // Any result but primary ownership ends the program.
  if (dbus_bus_request_name(conn, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "kvnotifyd: %s is taken\n", kName);
    return 1;
  }
  // Printed once the name is owned, so a script that waits for it can start its client at once.
  // The flush is needed because output to a pipe is held in a buffer.
  std::puts("ready");
  std::fflush(stdout);
  // Starts at 1 because a replaces_id of 0 means "a new notification", so 0 cannot be an id.
  dbus_uint32_t next_id = 1;
  // An idle wait lasts at most 200 ms, after which g_stop is tested again.
  while (!g_stop && dbus_connection_read_write(conn, 200)) {
    // One read can bring several messages, so the queue is emptied before the next wait. A popped
    // message belongs to this code and is released at the end of the pass.
    while (DBusMessage* m = dbus_connection_pop_message(conn)) {
      DBusMessage* reply = nullptr;
      // Declared outside the branches because the signals go out after the reply. For calls other
      // than Notify the list stays empty and no signal is sent.
      std::vector<std::string> keys;
      dbus_uint32_t id = 0;
      if (dbus_message_is_method_call(m, kName, "GetCapabilities")) {
        reply = dbus_message_new_method_return(m);
        DBusMessageIter it, arr;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
        std::vector<const char*> caps = {"body"};
        if (actions) caps.push_back("actions");
        if (markup) caps.push_back("body-markup");
        // For a string libdbus wants the address of the char pointer, not the pointer itself.
        for (const char* c : caps) dbus_message_iter_append_basic(&arr, DBUS_TYPE_STRING, &c);
        dbus_message_iter_close_container(&it, &arr);
      } else if (dbus_message_is_method_call(m, kName, "GetServerInformation")) {
        reply = dbus_message_new_method_return(m);
        const char* v[] = {"kvnotifyd", "Korvane", "1", "1.2"};
        for (const char*& s : v) dbus_message_append_args(reply, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID);
      } else if (dbus_message_is_method_call(m, kName, "Notify")) {
        DBusMessageIter it;
        // Indexed by argument position; slot 1 stays null because that argument is a number. The
        // strings belong to the message and are valid until it is released.
        const char* text[5] = {};
        dbus_uint32_t replaces = 0;
        if (dbus_message_iter_init(m, &it)) {
          // app_name, replaces_id, app_icon, summary, body, actions, hints, timeout
          for (int field = 0; field < 6; ++field, dbus_message_iter_next(&it)) {
            // The type is checked before each read, since dbus_message_iter_get_basic writes
            // whatever type is there. A missing or mistyped argument leaves its default.
            const int type = dbus_message_iter_get_arg_type(&it);
            if (type == DBUS_TYPE_STRING && field != 1 && field < 5) dbus_message_iter_get_basic(&it, &text[field]);
            if (type == DBUS_TYPE_UINT32 && field == 1) dbus_message_iter_get_basic(&it, &replaces);
            if (type == DBUS_TYPE_ARRAY && field == 5) {
              DBusMessageIter a;
              dbus_message_iter_recurse(&it, &a);
              for (int n = 0; dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRING; ++n, dbus_message_iter_next(&a)) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&a, &s);
                // Actions come as key, label pairs, so even positions are keys: "default", "Open",
                // "mute", "Mute" yields default and mute.
                if (n % 2 == 0 && s) keys.emplace_back(s);
              }
            }
          }
        }
        // A replacement keeps the id it names and uses up no new one: a first Notify gets 1, one
        // replacing 1 gets 1 again, the next new one gets 2.
        id = replaces ? replaces : next_id++;
        std::string line = "notify " + std::to_string(id) + " " + Quoted(text[3]) + " " + Quoted(text[4]);
        for (const auto& k : keys) line += " " + k;
        std::puts(line.c_str());
        std::fflush(stdout);
        reply = dbus_message_new_method_return(m);
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
      } else if (dbus_message_is_method_call(m, kName, "CloseNotification")) {
        // No notification is kept, so there is nothing to remove; the empty reply tells the caller
        // its call is done.
        reply = dbus_message_new_method_return(m);
      }
      if (reply) {
        // The connection takes its own reference to a queued message, so it can be released right
        // after. The reply goes before any signal, so the client learns the id first.
        dbus_connection_send(conn, reply, nullptr);
        dbus_message_unref(reply);
      }
      for (const auto& k : keys) {
        if (invoke.empty() || k != invoke) continue;
        DBusMessage* signal = dbus_message_new_signal(kPath, kName, "ActionInvoked");
        const char* key = k.c_str();
        dbus_message_append_args(signal, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
        dbus_connection_send(conn, signal, nullptr);
        dbus_message_unref(signal);
      }
      // Writes the queued reply and signals now rather than at the next read.
      dbus_connection_flush(conn);
      dbus_message_unref(m);
    }
  }
  return 0;
}

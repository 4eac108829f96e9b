/*
 * Shows notifications through the freedesktop service over a private libdbus connection. The first
 * call that needs the bus makes the one connection attempt, and its outcome holds for the object's
 * life, so a failure is not retried. Notify sends one message and blocks for the id in its reply;
 * clicks come back later as signals, which wait in the connection's queue until TakeActions drains
 * it. That id is what links a click to its notification.
 */
#include "platform/desktop_notify.h"

#include <dbus/dbus.h>

#include <cstdlib>

#include "base/utf8.h"

namespace kv {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// In milliseconds and per call: a first Notify, which also connects, may wait this long twice.
constexpr int kCallMs = 1000;  // a service slower than this is taken as absent

// The message's reply as a list of strings (GetCapabilities), or nothing.
std::vector<std::string> StringArray(DBusMessage* reply) {
  std::vector<std::string> out;
  DBusMessageIter it, sub;
  if (!dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return out;
  dbus_message_iter_recurse(&it, &sub);
  // At the end of the array, or at once in an empty one, the type is no longer string and the loop
  // stops. The strings belong to the message, so they are copied before the caller releases it.
  while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRING) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&sub, &s);
    if (s) out.emplace_back(s);
    dbus_message_iter_next(&sub);
  }
  return out;
}

}  // namespace

// Owns the connection. libdbus requires a private connection to be closed before its last
// reference goes, so the destructor does both; Connect's early returns rely on it.
struct DesktopNotifier::Bus {
  DBusConnection* conn = nullptr;
  bool actions = false;
  bool markup = false;
  ~Bus() {
    if (conn) {
      dbus_connection_close(conn);
      dbus_connection_unref(conn);
    }
  }
};

DesktopNotifier::DesktopNotifier() = default;
DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::Connect() {
  if (tried_) return bus_ != nullptr;
  tried_ = true;
  // Only a bus the session names: connecting without one could start a bus
  // of our own, which no desktop would show.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return false;
  // Kept local until everything has succeeded, so that a non-null bus_ means a usable connection.
  auto bus = std::make_unique<Bus>();
  DBusError err;
  dbus_error_init(&err);
  bus->conn = dbus_connection_open_private(address, &err);
  // A connection opened by address is not yet known to the bus; registering gives it the name that
  // replies are sent to.
  if (!bus->conn || !dbus_bus_register(bus->conn, &err)) {
    dbus_error_free(&err);
    return false;
  }
  // Losing the bus must not make libdbus exit the whole process.
  dbus_connection_set_exit_on_disconnect(bus->conn, FALSE);
  DBusMessage* call = dbus_message_new_method_call(kService, kPath, kService, "GetCapabilities");
  if (!call) return false;
  // Doubles as the probe for a service: an error reply or a timeout gives null here.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus->conn, call, kCallMs, &err);
  dbus_message_unref(call);
  if (!reply) {
    dbus_error_free(&err);
    return false;
  }
  for (const std::string& c : StringArray(reply)) {
    bus->actions |= c == "actions";
    bus->markup |= c == "body-markup";
  }
  dbus_message_unref(reply);
  // Broadcast signals reach this connection only through a match rule.
  dbus_bus_add_match(bus->conn, "type='signal',interface='org.freedesktop.Notifications',member='ActionInvoked'",
                     &err);
  dbus_error_free(&err);
  bus_ = std::move(bus);
  return true;
}

bool DesktopNotifier::Available() { return Connect(); }
bool DesktopNotifier::SupportsActions() { return Connect() && bus_->actions; }

std::string DesktopNotifier::BusText(const std::string& text) {
  std::string out;
  for (char32_t c : DecodeText(text)) {
    // Tested on code points, not bytes, so U+0080 to U+009F are caught without harming the bytes
    // of longer UTF-8 sequences. A tab becomes a blank; a line feed stays.
    const bool control = (c < 0x20 && c != '\n') || (c >= 0x7F && c < 0xA0);
    AppendUtf8(out, control ? U' ' : c);
  }
  return out;
}

// One pass, so the ampersands it inserts are not escaped again: "A & B" grows from 5 to 9
// characters.
std::string DesktopNotifier::EscapeMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

uint32_t DesktopNotifier::Notify(const std::string& summary, const std::string& body, const std::string& action_key,
                                 const std::string& action_label) {
  if (!Connect()) return 0;
  DBusMessage* call = dbus_message_new_method_call(kService, kPath, kService, "Notify");
  if (!call) return 0;
  const std::string app = "Korvane", icon = "korvane";
  const std::string s = BusText(summary);
  // Only the body may carry markup; entities in the summary would show literally.
  const std::string b = bus_->markup ? EscapeMarkup(BusText(body)) : BusText(body);
  const std::string key = BusText(action_key), label = BusText(action_label);
  // libdbus takes the address of a string pointer, hence these variables.
  const char* app_p = app.c_str();
  const char* icon_p = icon.c_str();
  const char* s_p = s.c_str();
  const char* b_p = b.c_str();
  // Zero asks for a new notification rather than replacing one; the -1 below leaves its duration
  // to the service.
  const dbus_uint32_t replaces = 0;
  const dbus_int32_t expire = -1;
  DBusMessageIter it, array;
  dbus_message_iter_init_append(call, &it);
  bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app_p) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon_p) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s_p) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &b_p);
  // The array is part of the call's signature, so it is sent even when empty.
  ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &array);
  if (ok && bus_->actions && !key.empty()) {
    const char* k = key.c_str();
    // Actions go as key and label pairs: "join" with label "Join" yields join, Join, default,
    // Join.
    const char* l = label.empty() ? key.c_str() : label.c_str();
    const char* def = "default";
    ok = dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &k) &&
         dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &l) &&
         // A click on the notification itself does the same.
         dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &def) &&
         dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &l);
  }
  ok = ok && dbus_message_iter_close_container(&it, &array);
  DBusMessageIter hints;
  ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
       dbus_message_iter_close_container(&it, &hints) &&
       dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &expire);
  uint32_t id = 0;
  if (ok) {
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_->conn, call, kCallMs, &err);
    if (reply) {
      DBusMessageIter r;
      // The type is checked first because the read below writes whatever type the message holds.
      if (dbus_message_iter_init(reply, &r) && dbus_message_iter_get_arg_type(&r) == DBUS_TYPE_UINT32) {
        dbus_uint32_t v = 0;
        dbus_message_iter_get_basic(&r, &v);
        id = v;
      }
      dbus_message_unref(reply);
    }
    dbus_error_free(&err);
  }
  dbus_message_unref(call);
  return id;
}

std::vector<NotifyAction> DesktopNotifier::TakeActions() {
  std::vector<NotifyAction> out;
  // Does not connect: without a bus nothing was shown that could be clicked.
  if (!bus_) return out;
  // A zero timeout takes in only what has already arrived.
  dbus_connection_read_write(bus_->conn, 0);
  while (DBusMessage* m = dbus_connection_pop_message(bus_->conn)) {
    if (dbus_message_is_signal(m, kService, "ActionInvoked")) {
      DBusMessageIter it;
      NotifyAction a;
      if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_uint32_t id = 0;
        dbus_message_iter_get_basic(&it, &id);
        a.id = id;
        const char* key = nullptr;
        if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
          dbus_message_iter_get_basic(&it, &key);
          if (key) a.key = key;
        }
        out.push_back(std::move(a));
      }
    }
    // Popping hands over ownership, so messages of other kinds are released here too.
    dbus_message_unref(m);
  }
  return out;
}

}  // namespace kv

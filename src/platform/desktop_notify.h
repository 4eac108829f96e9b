// Desktop notifications: the freedesktop notification service on the
// session bus, reached through libdbus (opened on first use). Without a
// session bus or a service on it, Available() is false and callers show
// their own notice instead.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct NotifyAction {
  uint32_t id = 0;
  std::string key;  // e.g. "join", or "default" for a click on the notification
};

class DesktopNotifier {
 public:
  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Connects on first use; false without $DBUS_SESSION_BUS_ADDRESS (never
  // starts a bus) or when no notification service answers.
  bool Available();
  // Whether the service shows action buttons.
  bool SupportsActions();
  // Shows a notification; with `action_key` (and a service that supports
  // actions) a button labelled `action_label`. Outside text is made valid
  // UTF-8 and, for services that read markup, escaped. Returns the
  // notification's id, 0 when it was not shown.
  uint32_t Notify(const std::string& summary, const std::string& body, const std::string& action_key = {},
                  const std::string& action_label = {});
  // Actions the player invoked since the last call (reads the bus, never waits).
  std::vector<NotifyAction> TakeActions();

  // Valid UTF-8 for the bus: a text that is valid UTF-8 stays; any other is
  // read as Latin-1. Control characters other than line ends become blanks.
  static std::string BusText(const std::string& text);
  static std::string EscapeMarkup(const std::string& text);

 private:
  struct Bus;
  bool Connect();
  std::unique_ptr<Bus> bus_;
  bool tried_ = false;
};

}  // namespace kv

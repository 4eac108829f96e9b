#include "browser/browser_clock.h"

#include "platform/clock.h"

namespace kv {

namespace {
ClockFn g_clock = nullptr;
float g_last_reply = 0.0f;

double DefaultClock() {
  // Counted from first use so single-precision copies keep their resolution.
  static const double start = MonotonicSeconds();
  return MonotonicSeconds() - start + 1.0;
}
}  // namespace

double BrowserNow() { return g_clock ? g_clock() : DefaultClock(); }
void SetBrowserClock(ClockFn fn) { g_clock = fn; }
float LastReplyTime() { return g_last_reply; }
void SetLastReplyTime(float t) { g_last_reply = t; }

}  // namespace kv

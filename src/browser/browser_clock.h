// The browser's clock: seconds as a double, from the engine clock when one is
// installed, else the launcher's monotonic clock counted from first use.
#pragma once

namespace kv {

using ClockFn = double (*)();
double BrowserNow();
// nullptr restores the default.
void SetBrowserClock(ClockFn fn);

// Set on every read notification of any query socket; a refresh run ends
// when it has been quiet for too long.
float LastReplyTime();
void SetLastReplyTime(float t);

}  // namespace kv

// Waiting in line for a free slot on a full server: the server is asked
// again and again, less often as the wait goes on, and the join goes ahead
// the moment a slot is free. A popup shows the wait with Cancel.
#pragma once

namespace kv {

class CDialog;
class CServerInfo;

struct WaitLineLimits {
  double first_delay = 2.0;   // seconds before the first look
  double max_delay = 15.0;    // longest pause between two looks
  double growth = 1.5;        // each pause this much longer than the last
  double give_up = 3600.0;    // seconds of waiting in all
};

// Seconds to wait before look number `looks` (0 is the first): never less
// than a second, so no server is asked more than once a second.
double WaitLineDelay(const WaitLineLimits& limits, int looks);

enum class WaitLineResult { kFree, kCancelled, kGaveUp };

// Waits for a free slot on `record`'s server over `parent`; with kFree the
// record holds what the server last said. Without a display the wait runs
// unseen (it ends at a free slot or the limit).
WaitLineResult WaitForFreeSlot(CServerInfo& record, CDialog* parent, const WaitLineLimits& limits = {});

}  // namespace kv

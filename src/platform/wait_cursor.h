// The wait cursor shown around long blocking exchanges. Calls nest: the
// arrow comes back when the last one ends. Without a display nothing happens.
#pragma once

namespace kv {

void SetWaitCursor(bool on);

}  // namespace kv

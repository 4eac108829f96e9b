// The application object: builds launcher-wide state in order, runs the
// main menu, tears everything down.
#pragma once

namespace kv {
// Process entry: start-up, main menu, teardown. Returns the exit code.
int KorvaneMain(int argc, char** argv);
}  // namespace kv

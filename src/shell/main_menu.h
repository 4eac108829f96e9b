// The main menu, run modally by start-up; returns when it closes.
#pragma once

namespace kv {
int RunMainMenu();
}  // namespace kv

// How user-facing messages reach the player. Headless programs and tests
// keep the default (standard error); the launcher's UI installs its prompt box.
#pragma once
#include <functional>
#include <string>

namespace kv {

// Prompt box results.
enum PromptResult : int { kPromptOk = 1, kPromptCancel = 2, kPromptYes = 6, kPromptNo = 7 };

// kind: the prompt dialog's type: bit 0 set OK only, clear OK and Cancel
// (so 0, which most messages use, asks OK or Cancel); negative adds a title
// line and a check box.
using PromptHook = std::function<int(int kind, const std::string& text)>;
void SetPromptHook(PromptHook hook);
int ShowPrompt(int kind, const std::string& text);

// Says each save noted as failed (platform/atomic_file.h) in a prompt,
// text 2001 naming the file. The dialogs' loops call it when idle.
void SayFailedSaves();

// The system's own message box (SDL's, or standard error without a display;
// a caller that has written the text there already passes false).
void SystemMessageBox(const std::string& text, const std::string& title = "Korvane", bool fallback_to_stderr = true);

}  // namespace kv

// Starting other programs: always with an argument vector, never through a
// shell, so no argument can turn into a command.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace kv {

// Starts `program` (a path, or a bare name looked up on PATH) with `args`
// (argv[1..]) without waiting. Returns the child's id, or -1 on failure.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args);
// Starts it like StartProcess and reaps it in the background when it ends.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);
// Waits for a child started above; its exit status, or -1.
int WaitProcess(pid_t pid);
// Whether a child started above has ended, without waiting; its exit status
// (-1 when it did not exit normally) goes to *exit_code.
bool ProcessFinished(pid_t pid, int* exit_code);
// Reaps a child in the background whenever it ends.
void ReapInBackground(pid_t pid);
// Starts the desktop's default handler for a target, as
// OpenWithDefaultHandler does; its id, or -1 when it was refused or could
// not start. The caller waits for it (ProcessFinished, ReapInBackground).
pid_t StartDefaultHandler(const std::string& target);
// Opens a document or web address with the desktop's default handler
// ("xdg-open" with exactly one argument). Refuses empty targets and targets
// that would read as an option. True when the handler was started.
bool OpenWithDefaultHandler(const std::string& target);

}  // namespace kv

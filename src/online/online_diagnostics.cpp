/*
 * Formats each message into a local buffer, then passes it to the installed sink or, without one,
 * to standard output.
 */
#include "online/online_diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kv {

namespace {
std::mutex g_mutex;
OnlineDiagnosticSink g_sink;
}  // namespace

void SetOnlineDiagnosticSink(OnlineDiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void OnlineDiagnostic(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) {
    // The sink runs with g_mutex held, so it must not call either function here.
    g_sink(line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

}  // namespace kv

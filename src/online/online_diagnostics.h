// Diagnostic lines of the online layer ("Timed out.\n" and the like). They
// go to standard output; tests catch them with a sink.
#pragma once
#include <functional>
#include <string>

namespace kv {

using OnlineDiagnosticSink = std::function<void(const std::string& line)>;
// An empty sink restores standard output.
void SetOnlineDiagnosticSink(OnlineDiagnosticSink sink);
void OnlineDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv

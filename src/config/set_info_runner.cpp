/*
 * Keeps one process-wide runner in a function-local static, empty until SetSetInfoRunner() fills
 * it.
 */
#include "config/set_info_runner.h"

namespace kv {

namespace {

SetInfoRunner& Runner() {
  static SetInfoRunner runner;
  return runner;
}

}  // namespace

void SetSetInfoRunner(SetInfoRunner run) { Runner() = std::move(run); }
const SetInfoRunner& GetSetInfoRunner() { return Runner(); }

}  // namespace kv

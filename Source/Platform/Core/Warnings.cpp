/*
 * Keeps one handler for the whole program in a function-local static and passes warnings to it, or
 * to stderr while it is empty.
 */
#include <driftfield/Platform/Core/Warnings.h>

#include <cstdio>
#include <utility>

namespace driftfield {

namespace {

TWarningHandler &Handler() {
  static TWarningHandler handler;
  return handler;
}

} // namespace

void ReportWarning(const std::string &message) {
  if (Handler())
    Handler()(message);
  else
    std::fprintf(stderr, "warning: %s\n", message.c_str());
}

TWarningHandler SetWarningHandler(TWarningHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

} // namespace driftfield

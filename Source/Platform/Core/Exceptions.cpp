#include <driftfield/Platform/Core/Exceptions.h>

namespace driftfield {

void Assert(bool condition) {
  if (!condition)
    throw EAssertionFailed();
}

void Assert(bool condition, const std::string &message) {
  if (!condition)
    throw EAssertionFailed(message);
}

} // namespace driftfield

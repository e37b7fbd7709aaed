#include <driftfield/Platform/Core/Exceptions.h>

namespace driftfield {

void Assert(bool condition) {
  if (!condition)
    throw EAssertionFailed();
}

} // namespace driftfield

#include <driftfield/Platform/Core/Exceptions.h>

namespace driftfield {

void Exception::NameFile(const std::string &fileName) {
  if (!fileName.empty() && message_.find(fileName) == std::string::npos)
    message_ = fileName + ": " + message_;
}

void Assert(bool condition) {
  if (!condition)
    throw EAssertionFailed();
}

} // namespace driftfield

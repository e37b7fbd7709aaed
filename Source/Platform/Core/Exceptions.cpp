/*
 * Raises failed assertions and builds the texts of errors; a failed assertion keeps its place,
 * which ErrorReport adds to the message.
 */
#include <driftfield/Platform/Core/Exceptions.h>

#include <cstdio>

namespace driftfield {

void Exception::NameFile(const std::string &fileName) {
  if (!fileName.empty() && message_.find(fileName) == std::string::npos)
    message_ = fileName + ": " + message_;
}

void Assert(bool condition, TSourceLocation where) {
  if (!condition)
    throw EAssertionFailed(where);
}

std::string NumberText(double value) {
  // Six significant digits keep the longest results, such as "-1.23457e-308", well inside 32
  // characters.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string ErrorReport(const std::exception &e) {
  std::string report = e.what();
  if (const auto *failed = dynamic_cast<const EAssertionFailed *>(&e)) {
    const TSourceLocation &where = failed->Where();
    // The build names units by their absolute path; from the source tree's root on is enough.
    std::string file = where.file_name();
    // The last match counts: "/a/Source/b/Source/X.cpp" becomes "Source/X.cpp".
    if (const std::size_t root = file.rfind("/Source/"); root != std::string::npos)
      file.erase(0, root + 1);
    report += " (at " + file + ":" + std::to_string(where.line()) + ", in " + where.function_name() + ")";
  }
  return report;
}

} // namespace driftfield

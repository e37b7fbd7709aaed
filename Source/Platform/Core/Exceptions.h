#pragma once

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace driftfield {

/// The root of every error this code raises on purpose: it carries the text shown to the user.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string &message) : std::runtime_error(message), message_(message) {}
  std::string Message() const { return message_; }
  const char *what() const noexcept override { return message_.c_str(); }
  /// Puts "<fileName>: " before the message, unless the message names that file already: an
  /// error met while reading a file then says which file it was.
  void NameFile(const std::string &fileName);

private:
  std::string message_;
};

/// Runs read and answers its result; an Exception leaving it names fileName (see
/// Exception::NameFile) and keeps its type.
template <typename TRead> decltype(auto) NamingFile(const std::string &fileName, TRead &&read) {
  try {
    return read();
  } catch (Exception &e) {
    e.NameFile(fileName);
    throw;
  }
}

/// A broken invariant of the engine's own code: a fault of ours, never of what a user gave.
/// The checks stay on in release builds: a broken invariant must stop the operation, not
/// corrupt what follows. Outside input and a caller's misuse get the errors below instead.
/// Where a call was made: its file, line and function, as std::source_location gives them.
/// Built on the compilers' builtins, which the clang of the sanitizer builds has while its
/// standard library offers no std::source_location to it yet; a default argument of current()
/// takes the caller's place.
class TSourceLocation {
public:
  static constexpr TSourceLocation current(const char *file = __builtin_FILE(),
                                           unsigned line = __builtin_LINE(),
                                           const char *function = __builtin_FUNCTION()) noexcept {
    TSourceLocation where;
    where.file_ = file;
    where.line_ = line;
    where.function_ = function;
    return where;
  }
  constexpr const char *file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr const char *function_name() const noexcept { return function_; }

private:
  const char *file_ = "";
  unsigned line_ = 0;
  const char *function_ = "";
};

/// Its message stays "Assertion failure"; where the check failed is kept beside it (Where,
/// ErrorReport), since the place is what a report of the fault needs.
class EAssertionFailed : public Exception {
public:
  explicit EAssertionFailed(TSourceLocation where = TSourceLocation::current())
      : Exception("Assertion failure"), where_(where) {}
  const TSourceLocation &Where() const { return where_; }

private:
  TSourceLocation where_;
};

/// Raises EAssertionFailed ("Assertion failure") when condition is false: for invariants only.
/// The caller's place (file, line, function) goes with it.
void Assert(bool condition, TSourceLocation where = TSourceLocation::current());

/// The text an error report shows for e: its what(), and for a failed assertion also where it
/// failed: "Assertion failure (at Source/Terrain/X.cpp:12, in void F())".
std::string ErrorReport(const std::exception &e);

/// A value that a caller or a stored description gave and the engine cannot take (a property
/// out of its range, a class of the wrong kind); the message names the value and why.
class EInvalidArgument : public Exception {
public:
  using Exception::Exception;
};

/// Raises EInvalidArgument unless value is one of its enumeration's members, numbered from 0
/// in the order of names: "<who>: EdgeMode 7 is none of emWrap, emClamp". For the setters, where
/// a value cast from a number would otherwise reach a switch that knows no such member.
template <typename E>
void RequireEnumMember(const std::string &who, const char *property, E value,
                       std::initializer_list<const char *> names) {
  const auto number = static_cast<std::size_t>(value);
  if (number < names.size())
    return;
  std::string members;
  for (const char *name : names)
    members += (members.empty() ? "" : ", ") + std::string(name);
  throw EInvalidArgument(who + ": " + property + " " + std::to_string(static_cast<long long>(value)) +
                         " is none of " + members);
}

/// A call the object cannot take as it stands (nothing to run, no GL context, an operation
/// the format does not offer); the message says what is missing.
class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

/// Stream errors.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
/// A file that could not be opened; the message names the file and the cause.
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
/// Errors of archive reading and writing.
class EFilerError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
/// A stream that ended before an exact read was satisfied, or a value of the wrong kind.
class EReadError : public EFilerError {
public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
public:
  using EFilerError::EFilerError;
};

/// A number as a message shows it: the shortest of "%g" ("0.0166667", "1e-200", "nan").
std::string NumberText(double value);

/// Message texts shared by the stream and archive code.
inline constexpr const char *SReadError = "Stream read error";
inline constexpr const char *SWriteError = "Stream write error";
inline constexpr const char *SInvalidPropertyValue = "Invalid property value";

} // namespace driftfield

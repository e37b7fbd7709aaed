/*
 * Saves bytes in the order open, write, close, rename; a failure after the open removes the
 * temporary file and throws with the error number of the step that failed.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::runtime_error WriteFailure(const std::filesystem::path &fileName, int error) {
  return std::runtime_error("Cannot write " + fileName.string() + ": " + std::strerror(error));
}

} // namespace

void SaveFile(const std::filesystem::path &fileName, const std::vector<std::uint8_t> &bytes) {
  std::filesystem::path temporary = fileName;
  temporary += ".tmp";

  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    throw WriteFailure(fileName, errno);
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept now because fclose may change errno.
  const int writeError = errno;
  // The file is closed even after a short write, and a failing close counts as a failed write,
  // since buffered bytes may only go out then.
  if (std::fclose(file) != 0 || !written) {
    const int error = written ? errno : writeError;
    std::remove(temporary.c_str());
    throw WriteFailure(fileName, error);
  }
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw WriteFailure(fileName, error);
  }
}

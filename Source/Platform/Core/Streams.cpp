/*
 * The base class builds exact transfers and copying on the virtual Read, Write and Seek, which a
 * disk file and a byte vector each supply. The file stream keeps its own position and hands it to
 * pread and pwrite, so the descriptor's own offset plays no part. Small reads are served from a
 * cached window, which a write empties. The memory stream moves a position over a vector that
 * grows on writing, and ReadFileBytes links the two by filling a vector through a file stream.
 */
#include <driftfield/Platform/Core/Streams.h>

#include <driftfield/Platform/Core/Exceptions.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace driftfield {

std::int64_t TStream::Size() {
  const std::int64_t here = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return size;
}

std::int64_t TStream::Remaining() {
  const std::int64_t left = Size() - Position();
  return left > 0 ? left : 0;
}

// On a short read the bytes that did arrive are already in the buffer and the position has moved
// past them when the error is raised.
void TStream::ReadBuffer(void *buffer, std::int64_t count) {
  if (count < 0 || Read(buffer, count) != count)
    throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void *buffer, std::int64_t count) {
  if (count < 0 || Write(buffer, count) != count)
    throw EWriteError(SWriteError);
}

std::int64_t TStream::CopyFrom(TStream &source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::uint8_t chunk[65536];
  std::int64_t left = count;
  while (left > 0) {
    // A count of 150000 goes across as 65536, 65536 and 18928 bytes. Reads here are exact, so a
    // source that is too short raises an error after the earlier chunks have already been written.
    const std::int64_t n = std::min<std::int64_t>(left, sizeof chunk);
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    left -= n;
  }
  return count;
}

TFileStream::TFileStream(const std::string &fileName, std::uint16_t mode) : fileName_(fileName) {
  // The create mode is compared whole and first, because its low two bits are 0 and would
  // otherwise select read-only.
  if (mode == fmCreate) {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw EFCreateError("Cannot create file " + fileName + ". " + std::strerror(errno));
    return;
  }
  int flags = O_RDONLY;
  if ((mode & 3) == fmOpenWrite)
    flags = O_WRONLY;
  else if ((mode & 3) == fmOpenReadWrite)
    flags = O_RDWR;
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0)
    throw EFOpenError("Cannot open file " + fileName + ". " + std::strerror(errno));
  // On POSIX a directory can be opened for reading, so it is refused here. The descriptor is
  // closed by hand because the destructor does not run when a constructor throws.
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file " + fileName + ". " + std::strerror(EISDIR));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0)
    ::close(fd_);
}

// One pread may deliver less than asked, so this repeats until count is reached. End of file and a
// read error both just end the loop, and the caller sees a short count.
std::int64_t TFileStream::ReadAt(std::uint8_t *out, std::int64_t count, std::int64_t offset) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done), offset + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::ReadFromWindow(std::uint8_t *out, std::int64_t count) {
  // With a window of 500 bytes starting at 1000, position 1400 and count 200, skip is 400 and only
  // 100 bytes are copied. An emptied window has length 0 and yields nothing.
  const std::int64_t skip = position_ - windowStart_;
  if (skip < 0 || skip >= windowLength_)
    return 0;
  const std::int64_t n = std::min(count, windowLength_ - skip);
  std::memcpy(out, window_.data() + skip, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TFileStream::Read(void *buffer, std::int64_t count) {
  if (count <= 0)
    return 0;
  auto *out = static_cast<std::uint8_t *>(buffer);
  std::int64_t done = ReadFromWindow(out, count);
  if (done == count)
    return done;
  // A read as large as the window gains nothing from passing through it.
  if (count - done >= WindowSize) {
    const std::int64_t n = ReadAt(out + done, count - done, position_);
    position_ += n;
    return done + n;
  }
  // The new window starts at the current position. Near the end of the file windowLength_ comes
  // out below WindowSize, which bounds the final copy and makes the result short.
  window_.resize(static_cast<std::size_t>(WindowSize));
  windowStart_ = position_;
  windowLength_ = ReadAt(window_.data(), WindowSize, position_);
  return done + ReadFromWindow(out + done, count - done);
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count) {
  if (count <= 0)
    return 0;
  // The window may hold the bytes about to change; the next read fetches them again.
  windowLength_ = 0;
  std::int64_t done = 0;
  const auto *in = static_cast<const std::uint8_t *>(buffer);
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, static_cast<std::size_t>(count - done), position_ + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
  }
  position_ += done;
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? position_
                                                               : Size();
  std::int64_t target = 0;
  // The position is assigned only after both checks, so a refused seek leaves it where it was. A
  // target beyond the end is accepted.
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    throw EStreamError("Cannot seek in " + fileName_ + ". " + std::strerror(EINVAL));
  position_ = target;
  return position_;
}

std::int64_t TFileStream::Size() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0)
    return TStream::Size();
  return info.st_size;
}

TMemoryStream::TMemoryStream(const void *bytes, std::size_t count)
    : data_(static_cast<const std::uint8_t *>(bytes), static_cast<const std::uint8_t *>(bytes) + count) {}

std::int64_t TMemoryStream::Read(void *buffer, std::int64_t count) {
  const std::int64_t available = Size() - position_;
  // After a seek past the end, available is negative; the lower bound of 0 keeps the position from
  // moving backwards.
  const std::int64_t n = std::max<std::int64_t>(0, std::min(count, available));
  if (n > 0)
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void *buffer, std::int64_t count) {
  if (count <= 0)
    return 0;
  // Writing 3 bytes at position 10 of a 4-byte stream resizes it to 13, and resize fills the gap
  // at 4 to 9 with zeros.
  if (position_ + count > Size())
    data_.resize(static_cast<std::size_t>(position_ + count));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? position_
                                                               : Size();
  if (base + offset < 0)
    throw EStreamError("Seek before the start of a memory stream");
  position_ = base + offset;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
  // The bytes are read completely before the assignment, so a failed load keeps the old contents
  // and position.
  data_ = ReadFileBytes(fileName);
  position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string &fileName) const {
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::string &fileName) {
  return NamingFile(fileName, [&] {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  });
}

} // namespace driftfield

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace driftfield {

enum class TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

/// A byte stream with a position. Read and Write move as far as they can and say how far;
/// ReadBuffer and WriteBuffer are exact and raise EReadError / EWriteError otherwise.
class TStream {
public:
  virtual ~TStream() = default;

  virtual std::int64_t Read(void *buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void *buffer, std::int64_t count) = 0;
  /// Returns the new position. Seeking before the start raises EStreamError.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size();

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  /// Bytes between the position and the end (0 when positioned past the end).
  std::int64_t Remaining();

  void ReadBuffer(void *buffer, std::int64_t count);
  void WriteBuffer(const void *buffer, std::int64_t count);
  /// Copies count bytes from source (all of it from its start when count is 0).
  std::int64_t CopyFrom(TStream &source, std::int64_t count);
};

enum TFileMode : std::uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyWrite = 0x0020,
  fmCreate = 0xFF00,
};

/// A file on disk. fmOpenRead (with or without fmShareDenyWrite: other writers are not locked
/// out on this platform) opens an existing file for reading; fmCreate creates or truncates.
/// Failing to open raises EFOpenError "Cannot open file <name>. <cause>", failing to create
/// EFCreateError "Cannot create file <name>. <cause>".
/// Readers such as the model loaders ask for a few bytes at a time and seek back and forth
/// within a chunk, so reads go through a window of the file held in memory: a small read or a
/// seek inside the window costs no system call. The position is the stream's own; the file is
/// read and written at explicit offsets.
class TFileStream : public TStream {
public:
  TFileStream(const std::string &fileName, std::uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream &) = delete;
  TFileStream &operator=(const TFileStream &) = delete;

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  const std::string &FileName() const { return fileName_; }

private:
  static constexpr std::int64_t WindowSize = 64 * 1024;

  std::int64_t ReadFromWindow(std::uint8_t *out, std::int64_t count);
  std::int64_t ReadAt(std::uint8_t *out, std::int64_t count, std::int64_t offset);

  std::string fileName_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::vector<std::uint8_t> window_;
  std::int64_t windowStart_ = 0;
  std::int64_t windowLength_ = 0;
};

/// A stream held in memory; writing past the end grows it.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
  TMemoryStream(const void *bytes, std::size_t count);

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

  void SetSize(std::int64_t size);
  void Clear();
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName) const;
  const std::uint8_t *Memory() const { return data_.data(); }
  const std::vector<std::uint8_t> &Bytes() const { return data_; }

private:
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

/// Reads a whole file into memory (EFOpenError when it cannot be opened).
std::vector<std::uint8_t> ReadFileBytes(const std::string &fileName);

} // namespace driftfield

/*
 * Checks memory and file streams for exact and partial reads, seeking, growth and the errors they
 * raise. The last test drives both kinds with the same random calls and uses the memory stream as
 * the reference for the file stream.
 */
#include <driftfield/Platform/Core/Streams.h>

#include <driftfield/Platform/Core/Exceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

using namespace driftfield;

namespace {

TEST(Streams, ExactReadOfAShortStreamRaisesTheReadError) {
  TMemoryStream stream(std::vector<std::uint8_t>{1, 2, 3});
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 3) << "a plain read reads what there is";
  // From position 1 two bytes are left, one fewer than ReadBuffer is asked for. Read would return
  // 2; ReadBuffer has to throw.
  stream.SetPosition(1);
  try {
    stream.ReadBuffer(buffer, 3);
    ADD_FAILURE() << "short read accepted";
  } catch (const EReadError &e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  stream.SetPosition(0);
  stream.ReadBuffer(buffer, 3);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(stream.Position(), 3);
  // The position is 3, so this seek would land on -1.
  EXPECT_THROW(stream.Seek(-4, TSeekOrigin::soCurrent), EStreamError);
}

TEST(Streams, MemoryStreamGrowsOnWriteAndSeeksFromEachOrigin) {
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(stream.Size(), 6);
  // Two back from the end of six bytes is 4. XYZ then overwrites e and f and adds one byte, giving
  // a size of 7.
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 4);
  stream.WriteBuffer("XYZ", 3);
  EXPECT_EQ(stream.Size(), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(stream.Memory()), 7), "abcdXYZ");
  // Seeking past the end is allowed. Remaining then reports 0 rather than 7 - 10 = -3, and a read
  // returns nothing.
  EXPECT_EQ(stream.Seek(10, TSeekOrigin::soBeginning), 10);
  EXPECT_EQ(stream.Remaining(), 0);
  char c;
  EXPECT_EQ(stream.Read(&c, 1), 0);
}

TEST(Streams, FileStreamCreatesReadsAndNamesTheFileWhenItCannotOpen) {
  const auto path = std::filesystem::temp_directory_path() / "driftfield_stream_test.bin";
  {
    TFileStream out(path.string(), fmCreate);
    out.WriteBuffer("0123456789", 10);
  }
  {
    TFileStream in(path.string(), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(in.Size(), 10);
    in.Seek(4, TSeekOrigin::soBeginning);
    char buffer[3];
    in.ReadBuffer(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // The read of 456 left the position at 7, so only three of the four bytes asked for exist.
    EXPECT_THROW(in.ReadBuffer(buffer, 4), EReadError);
  }
  std::filesystem::remove(path);
  try {
    TFileStream missing("no/such/dir/model.3ds", fmOpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EFOpenError &e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file no/such/dir/model.3ds", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  // POSIX systems let a folder be opened for reading, so the constructor has to refuse it itself.
  EXPECT_THROW(TFileStream(std::filesystem::temp_directory_path().string(), fmOpenRead), EFOpenError)
      << "a folder is not a file";
}

// The file stream keeps a window of the file in memory; whatever the pattern of small and large
// reads, seeks and writes across the window's edges, it must read and write what a memory
// stream given the same calls does.
TEST(Streams, FileStreamActsAsAMemoryStreamUnderAnyMixOfCalls) {
  const auto path = std::filesystem::temp_directory_path() / "driftfield_stream_window_test.bin";
  std::vector<std::uint8_t> bytes(200 * 1024 + 17);
  // i * 131 alone repeats every 256 bytes. Adding i >> 9 changes the pattern every 512 bytes, so
  // data fetched 512 bytes off does not compare equal.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  {
    TFileStream out(path.string(), fmCreate);
    out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  TFileStream file(path.string(), fmOpenReadWrite);
  TMemoryStream memory(bytes);
  // The fixed seed gives the same sequence on each run, so a step number in a failure message can
  // be reproduced.
  std::mt19937 random(7);
  std::vector<std::uint8_t> fromFile(100 * 1024), fromMemory(100 * 1024);
  for (int step = 0; step < 3000; ++step) {
    // Of ten values, 0 is a read of up to 100 KB, 1 to 5 are reads below 64 bytes, 6 to 8 are
    // seeks and 9 is a write.
    const int what = static_cast<int>(random() % 10);
    if (what < 6) {
      const std::int64_t count = what == 0 ? static_cast<std::int64_t>(random() % fromFile.size())
                                           : static_cast<std::int64_t>(random() % 64);
      ASSERT_EQ(file.Read(fromFile.data(), count), memory.Read(fromMemory.data(), count)) << "step " << step;
      // Compares all count bytes even after a short read. The rest of both buffers holds equal
      // data from earlier steps, so a file read that touches bytes beyond what it returned is
      // noticed.
      ASSERT_TRUE(std::equal(fromFile.begin(), fromFile.begin() + count, fromMemory.begin()))
          << "step " << step;
    } else if (what < 9) {
      // Relies on the three seek origins having the values 0, 1 and 2.
      const auto origin = static_cast<TSeekOrigin>(random() % 3);
      const std::int64_t offset = static_cast<std::int64_t>(random() % 300000) - 150000;
      const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                : origin == TSeekOrigin::soCurrent ? memory.Position()
                                                                   : memory.Size();
      // Only the file stream gets the bad seek. The position checks of the next completed step
      // show whether the failed call moved it.
      if (base + offset < 0) {
        EXPECT_THROW(file.Seek(offset, origin), EStreamError);
        continue;
      }
      ASSERT_EQ(file.Seek(offset, origin), memory.Seek(offset, origin)) << "step " << step;
    } else {
      // An earlier seek may have left the position past the end, so this write can also extend the
      // file across a gap. The last byte varies with the step to tell patches apart.
      const std::uint8_t patch[5] = {1, 2, 3, 4, static_cast<std::uint8_t>(step)};
      ASSERT_EQ(file.Write(patch, 5), memory.Write(patch, 5)) << "step " << step;
    }
    ASSERT_EQ(file.Position(), memory.Position());
    ASSERT_EQ(file.Size(), memory.Size());
  }
  std::filesystem::remove(path);
}

} // namespace

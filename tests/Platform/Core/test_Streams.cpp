#include "Streams.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

TEST(Streams, ExactReadOfAShortStreamRaisesTheReadError) {
  TMemoryStream stream(std::vector<std::uint8_t>{1, 2, 3});
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 3) << "a plain read reads what there is";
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
  EXPECT_THROW(stream.Seek(-4, TSeekOrigin::soCurrent), EStreamError);
}

TEST(Streams, MemoryStreamGrowsOnWriteAndSeeksFromEachOrigin) {
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(stream.Size(), 6);
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 4);
  stream.WriteBuffer("XYZ", 3);
  EXPECT_EQ(stream.Size(), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(stream.Memory()), 7), "abcdXYZ");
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
  EXPECT_THROW(TFileStream(std::filesystem::temp_directory_path().string(), fmOpenRead), EFOpenError)
      << "a folder is not a file";
}

} // namespace

// Memory and file byte streams and their error states.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Streams.h"

namespace {

using Error = pc::ByteStream::Error;

// Checks that streams move one byte per call, answer with a bool and record why a call failed. The
// memory cases work over a local array whose bytes they can inspect. The file cases share only a
// path, which the fixture creates as an empty file and removes afterwards. An error stays in the
// stream until ClearError, so the order of failing calls matters.
TEST(MemoryStreamTest, WritesUpToTheCapacityThenFailsWithoutMovingData) {
  std::uint8_t buffer[4] = {};
  // The stream is given 3 of the 4 bytes, so buffer[3] shows whether a refused write touched
  // memory.
  pc::MemoryStream stream(buffer, 3);
  for (std::uint8_t b : {1, 2, 3}) EXPECT_TRUE(stream.WriteByte(b));
  EXPECT_FALSE(stream.WriteByte(4));
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(stream.GetError(), Error::WriteFailure);
  EXPECT_EQ(stream.Size(), 3u);
}

TEST(MemoryStreamTest, ReadsWhatWasWrittenThenReportsEndOfData) {
  std::uint8_t buffer[8] = {};
  pc::MemoryStream stream(buffer, sizeof buffer);
  EXPECT_TRUE(stream.WriteByte(0xAB));
  EXPECT_TRUE(stream.WriteByte(0xCD));
  stream.Rewind();
  std::uint8_t byte = 0;
  EXPECT_TRUE(stream.ReadByte(byte));
  EXPECT_EQ(byte, 0xAB);
  EXPECT_TRUE(stream.ReadByte(byte));
  EXPECT_EQ(byte, 0xCD);
  byte = 0x77;
  // Only the two written bytes count as data, so the third read fails although the buffer holds 8.
  EXPECT_FALSE(stream.ReadByte(byte));
  EXPECT_EQ(byte, 0x77);  // a failed read moves nothing
  EXPECT_EQ(stream.GetError(), Error::EndOfData);
}

TEST(MemoryStreamTest, FirstErrorStaysUntilCleared) {
  std::uint8_t buffer[1] = {0x42};
  // The third argument makes one byte readable from the start, so 0x42 can be read without a
  // write.
  pc::MemoryStream stream(buffer, 1, 1);
  std::uint8_t byte = 0;
  EXPECT_TRUE(stream.ReadByte(byte));
  EXPECT_FALSE(stream.ReadByte(byte));
  EXPECT_FALSE(stream.WriteByte(1));  // attempted all the same
  EXPECT_EQ(stream.GetError(), Error::EndOfData);
  stream.ClearError();
  EXPECT_EQ(stream.GetError(), Error::None);
  EXPECT_FALSE(stream.WriteByte(1));
  EXPECT_EQ(stream.GetError(), Error::WriteFailure);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/platform_streams_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override { ::unlink(path_.c_str()); }
  std::string path_;
};

TEST_F(FileStreamTest, WrittenBytesReadBackThenEndOfData) {
  {
    // The inner scope destroys the writer before the reader opens the same path, so its bytes must
    // be in the file by then.
    pc::FileStream out;
    ASSERT_TRUE(out.Open(path_.c_str(), pc::FileStream::Mode::Write));
    // Values that text handling could mistake for a terminator, EOF or the DOS end-of-file mark.
    for (std::uint8_t b : {0x00, 0xFF, 0x1A}) EXPECT_TRUE(out.WriteByte(b));
    EXPECT_EQ(out.GetError(), Error::None);
  }
  pc::FileStream in;
  ASSERT_TRUE(in.Open(path_.c_str(), pc::FileStream::Mode::Read));
  std::vector<std::uint8_t> bytes;
  std::uint8_t byte = 0;
  while (in.ReadByte(byte)) bytes.push_back(byte);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x1A}));
  EXPECT_EQ(in.GetError(), Error::EndOfData);
}

TEST_F(FileStreamTest, NotOpenBeforeOpenAndAfterClose) {
  pc::FileStream stream;
  std::uint8_t byte = 0;
  EXPECT_FALSE(stream.ReadByte(byte));
  EXPECT_EQ(stream.GetError(), Error::NotOpen);
  ASSERT_TRUE(stream.Open(path_.c_str(), pc::FileStream::Mode::Write));
  stream.Close();
  // Without this, an older NotOpen could still stand and prove nothing about the closed stream.
  stream.ClearError();
  EXPECT_FALSE(stream.WriteByte(1));
  EXPECT_EQ(stream.GetError(), Error::NotOpen);
}

TEST_F(FileStreamTest, SystemRefusalsAreOsErrors) {
  pc::FileStream missing;
  EXPECT_FALSE(missing.Open("/nonexistent-dir/file", pc::FileStream::Mode::Read));
  EXPECT_EQ(missing.GetError(), Error::OsError);
  EXPECT_NE(missing.OsErrorNumber(), 0);

  pc::FileStream readOnly;  // writing to a file opened for reading
  ASSERT_TRUE(readOnly.Open(path_.c_str(), pc::FileStream::Mode::Read));
  EXPECT_FALSE(readOnly.WriteByte(1));
  EXPECT_EQ(readOnly.GetError(), Error::OsError);
}

TEST(FileStreamDeviceTest, FullDeviceIsAnOsError) {
  pc::FileStream full;
  if (!full.Open("/dev/full", pc::FileStream::Mode::Write)) GTEST_SKIP() << "no /dev/full";
  // Opening /dev/full works but writing fails with ENOSPC, so WriteByte itself has to reach the
  // device to return false.
  EXPECT_FALSE(full.WriteByte(1));
  EXPECT_EQ(full.GetError(), Error::OsError);
  EXPECT_EQ(full.OsErrorNumber(), ENOSPC);
}

}  // namespace

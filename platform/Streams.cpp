// Memory and file byte streams. Each failed transfer records its error and moves
// nothing; the stream stays usable.

#include "platform/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

// Bytes move one per call, and a failure goes through the base class's Fail, which keeps the first
// error until ClearError. The memory stream holds position_ <= size_ <= capacity_ and shares one
// position, so written bytes are read back after Rewind. The file stream makes unbuffered system
// calls on the descriptor from Open.
MemoryStream::MemoryStream(std::uint8_t* buffer, std::size_t capacity, std::size_t size)
    : buffer_(buffer), capacity_(capacity), size_(size < capacity ? size : capacity) {}

bool MemoryStream::ReadByte(std::uint8_t& byte) {
  if (position_ >= size_) {
    Fail(Error::EndOfData);
    return false;
  }
  byte = buffer_[position_++];
  return true;
}

bool MemoryStream::WriteByte(std::uint8_t byte) {
  if (position_ >= capacity_) {
    Fail(Error::WriteFailure);
    return false;
  }
  buffer_[position_++] = byte;
  // Overwriting keeps the size: with 10 bytes held, writing at position 3 leaves 10, at position
  // 10 makes it 11.
  if (position_ > size_) size_ = position_;
  return true;
}

FileStream::~FileStream() {
  Close();
}

void FileStream::FailWithErrno() {
  // Replaced on each system failure, while the recorded Error stays the first.
  osError_ = errno;
  Fail(Error::OsError);
}

bool FileStream::Open(const char* path, Mode mode) {
  Close();
  const int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
  fd_ = ::open(path, flags | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    FailWithErrno();
    return false;
  }
  return true;
}

void FileStream::Close() {
  if (fd_ < 0) return;
  if (::close(fd_) != 0) FailWithErrno();
  // Forgotten even if close failed, so the destructor cannot close a reused descriptor number.
  fd_ = -1;
}

bool FileStream::ReadByte(std::uint8_t& byte) {
  if (fd_ < 0) {
    Fail(Error::NotOpen);
    return false;
  }
  for (;;) {
    std::uint8_t value = 0;
    const ssize_t n = ::read(fd_, &value, 1);
    if (n == 1) {
      byte = value;
      return true;
    }
    if (n == 0) {
      Fail(Error::EndOfData);
      return false;
    }
    // A signal came before any byte was transferred, so the read is repeated.
    if (errno == EINTR) continue;
    FailWithErrno();
    return false;
  }
}

bool FileStream::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) {
    Fail(Error::NotOpen);
    return false;
  }
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailWithErrno();
    } else {
      // A zero return sets no errno, so no system error number is stored.
      Fail(Error::WriteFailure);
    }
    return false;
  }
}

}  // namespace pc

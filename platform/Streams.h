#pragma once
// Byte streams over memory and over a POSIX file descriptor.

#include <cstddef>
#include <cstdint>

#include "platform/Runtime.h"

namespace pc {

/// A stream over a caller's buffer of fixed capacity, like a small file: one position
/// for reading and writing; reading stops at the bytes written (or given) so far,
/// writing at the capacity.
class MemoryStream final : public ByteStream {
 public:
  /// `size` bytes of the buffer hold data already (a stream to read from).
  MemoryStream(std::uint8_t* buffer, std::size_t capacity, std::size_t size = 0);

  bool ReadByte(std::uint8_t& byte) override;
  bool WriteByte(std::uint8_t byte) override;

  /// Back to the first byte; the data stays.
  void Rewind() { position_ = 0; }
  std::size_t Position() const { return position_; }
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return buffer_; }

 private:
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t size_;
  std::size_t position_ = 0;
};

/// A stream over a file. The file is opened by Open and closed by Close or the
/// destructor; while none is open every transfer fails with NotOpen.
class FileStream final : public ByteStream {
 public:
  enum class Mode { Read, Write };

  FileStream() = default;
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  /// Opens `path` (a host path) for reading, or creates/truncates it for writing.
  /// False, with OsError recorded, when the system refuses.
  bool Open(const char* path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// The system's error number of the last OsError, 0 if none.
  int OsErrorNumber() const { return osError_; }

  bool ReadByte(std::uint8_t& byte) override;
  bool WriteByte(std::uint8_t byte) override;

 private:
  void FailWithErrno();

  int fd_ = -1;
  int osError_ = 0;
};

}  // namespace pc

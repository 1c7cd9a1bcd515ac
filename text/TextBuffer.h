#pragma once
// A text of up to 65,535 code page 437 bytes in one block of fixed capacity. Lines are
// separated by a carriage return (13) alone and numbered from 0; a text with k carriage
// returns has k + 1 lines (an empty text is one empty line). Positions are byte offsets
// from 0 to `length`.
//
// The GUI pass reads the buffer while it draws, so the three changing operations run
// between LockGui and UnlockGui; called from inside the pass they only nest the lock.
// A change that does not fit the capacity is dropped whole, never cut to fit. The read
// operations take no lock and scan from the start of the text every time, except the
// line count: the changes keep it, so that a pane can ask for it after every append of
// a growing report without rescanning the whole text each time.

#include <cstdint>

#include "platform/CountedString.h"

class TextBuffer {
 public:
  static constexpr std::int32_t kMaxCapacity = 65535;

  /// A buffer of `capacity` bytes (1 to 65,535), or null when the capacity is out of
  /// range or memory runs short (anything obtained on the way is given back).
  static TextBuffer* Init(std::int32_t capacity);

  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  /// Adds `text` at the end; nothing at all when it does not fit.
  void Append(const ShortString& text);
  /// Puts `text` in at `position` (beyond the end: at the end; below 0: at the start);
  /// nothing at all when it does not fit.
  void Insert(std::int32_t position, const ShortString& text);
  /// Removes `count` bytes from `position` on, cut at the end of the text. Does nothing
  /// when position is outside 0 to length - 1, or count is not from 1 to length.
  void Delete(std::int32_t position, std::int32_t count);

  /// The line from `position` up to the next carriage return or the end, byte 0 left
  /// out and cut at 255 characters; `position` then lies one past the stopping point.
  /// From at or beyond the end: an empty text, and the position moves on by one (the
  /// largest 32-bit position stays as it is). A negative position reads from 0.
  ShortString ReadLine(std::int32_t& position) const;

  /// Offset just after the n-th carriage return; 0 for n <= 0, length when fewer.
  std::int32_t LineStart(std::int32_t n) const;
  /// Offset of the carriage return that ends line n (n <= 0 counts as 0); length for
  /// the last line or beyond.
  std::int32_t LineEnd(std::int32_t n) const;
  /// Bytes of line n without its carriage return (byte 0 counted); 0 beyond the last.
  std::int32_t LineLength(std::int32_t n) const;
  /// 1 + the number of carriage returns in the text.
  std::int32_t LineCount() const;

  /// A text may also be put straight into `data` with a new `length` (tests do); the
  /// line count is then taken afresh.
  std::uint8_t* data = nullptr;  ///< `capacity` bytes; from `length` on without meaning
  std::int32_t capacity = 0;
  std::int32_t length = 0;

 private:
  TextBuffer() = default;
  /// Counts the carriage returns afresh when `data` and `length` were set from outside
  /// (a text put straight into the block); the changes call it first.
  void SyncReturns();

  // Carriage returns in the first `countedLength_` bytes: the whole text whenever the
  // changes alone have touched it.
  std::int32_t returns_ = 0;
  std::int32_t countedLength_ = 0;
};

/*
 * Sets, reads and writes the bytes of the toolkit's look, entry by entry, down to single-byte
 * transfers. A call on the whole style runs through its entries in one fixed sequence; composite
 * entries pass it on to their parts, and the small helpers move the bytes. Load and Store of an
 * entry must visit the same bytes in the same order, because the stream carries no tags or
 * lengths: one byte more or less shifts everything after it. Setting defaults touches no stream,
 * so its order is free.
 */
#include "widgets/Style.h"

#include <cstddef>

namespace {

// Every byte is its own transfer, and a failed one leaves the byte as it was; the
// stream records the error and the remaining transfers are still attempted.
void LoadByte(pc::ByteStream& stream, std::uint8_t& byte) {
  std::uint8_t value = byte;
  if (stream.ReadByte(value)) byte = value;
}

// The outcome of the write is not passed up, so a caller learns of a failure only from the stream.
void StoreByte(pc::ByteStream& stream, std::uint8_t byte) {
  stream.WriteByte(byte);
}

// N is deduced from both the entry and the list, so a list with one value too many or too few does
// not compile.
template <std::size_t N>
void SetBytes(ByteEntry<N>& entry, const std::uint8_t (&values)[N]) {
  for (std::size_t i = 0; i < N; ++i) entry[i] = values[i];
}

// Fills the entry in place; after a failed read it can hold a mix of new and old bytes.
template <std::size_t N>
void LoadInOrder(pc::ByteStream& stream, ByteEntry<N>& entry) {
  for (std::size_t i = 0; i < N; ++i) LoadByte(stream, entry[i]);
}

template <std::size_t N>
void StoreInOrder(pc::ByteStream& stream, const ByteEntry<N>& entry) {
  for (std::size_t i = 0; i < N; ++i) StoreByte(stream, entry[i]);
}

// Stored orders of the interleaved entries: each direction's characters with their
// attributes, each arrow with its attribute.
constexpr std::size_t kTrackOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
// The second step, index 4, is byte 12 of the whole entry: the up arrow's attribute directly
// follows its character.
constexpr std::size_t kArrowOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};  // within bytes 8 to 15

}  // namespace

// ---- DesktopStyle, FrameStyle, PaneStyle, StatusStyle, SixByteStyle, CheckMarkStyle:
// stored in byte order.

void DesktopStyle::SetDefaults() {
  SetBytes(*this, {0xB1, 0x01});
}
void DesktopStyle::Load(pc::ByteStream& stream) {
  LoadInOrder(stream, *this);
}
void DesktopStyle::Store(pc::ByteStream& stream) const {
  StoreInOrder(stream, *this);
}

void FrameStyle::SetDefaults() {
  SetBytes(*this, {0x1E, 0x1E, 0x17});
}
void FrameStyle::Load(pc::ByteStream& stream) {
  LoadInOrder(stream, *this);
}
void FrameStyle::Store(pc::ByteStream& stream) const {
  StoreInOrder(stream, *this);
}

void PaneStyle::SetDefaults() {
  SetBytes(*this, {0x1E, 0x4E, 0x70});
}
void PaneStyle::Load(pc::ByteStream& stream) {
  LoadInOrder(stream, *this);
}
void PaneStyle::Store(pc::ByteStream& stream) const {
  StoreInOrder(stream, *this);
}

void StatusStyle::SetDefaults() {
  SetBytes(*this, {0x1E});
}
void StatusStyle::Load(pc::ByteStream& stream) {
  LoadInOrder(stream, *this);
}
void StatusStyle::Store(pc::ByteStream& stream) const {
  StoreInOrder(stream, *this);
}

void SixByteStyle::SetDefaults() {
  SetBytes(*this, {0xDF, 0xDC, 0x20, 0x10, 0x10, 0x20});
}
void SixByteStyle::Load(pc::ByteStream& stream) {
  LoadInOrder(stream, *this);
}
void SixByteStyle::Store(pc::ByteStream& stream) const {
  StoreInOrder(stream, *this);
}

void CheckMarkStyle::SetDefaults() {
  SetBytes(*this,
           {0x5B, 0x20, 0x5D, 0x5B, 0xFB, 0x5D, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E});
}
void CheckMarkStyle::Load(pc::ByteStream& stream) {
  LoadInOrder(stream, *this);
}
void CheckMarkStyle::Store(pc::ByteStream& stream) const {
  StoreInOrder(stream, *this);
}

// ---- PairStyle: byte 1 first.

void PairStyle::SetDefaults() {
  SetBytes(*this, {0x44, 0x11});
}
// Byte 1 comes first here and in Store; changing only one of the two would swap the bytes on every
// reload. The defaults go out as 0x11, then 0x44.
void PairStyle::Load(pc::ByteStream& stream) {
  LoadByte(stream, bytes[1]);
  LoadByte(stream, bytes[0]);
}
void PairStyle::Store(pc::ByteStream& stream) const {
  StoreByte(stream, bytes[1]);
  StoreByte(stream, bytes[0]);
}

// ---- TrackStyle and ScrollBarStyle: interleaved.

void TrackStyle::SetDefaults() {
  SetBytes(*this, {0xB0, 0xB0, 0xB0, 0xB0, 0x01, 0x0E, 0x01, 0x0E});
}
void TrackStyle::Load(pc::ByteStream& stream) {
  for (std::size_t i : kTrackOrder) LoadByte(stream, bytes[i]);
}
void TrackStyle::Store(pc::ByteStream& stream) const {
  // With the defaults the first four bytes written are 0xB0, 0xB0, 0x01, 0x0E: two characters,
  // then their two attributes.
  for (std::size_t i : kTrackOrder) StoreByte(stream, bytes[i]);
}

void ScrollBarStyle::SetDefaults() {
  track.SetDefaults();
  constexpr std::uint8_t kArrows[8] = {0x18, 0x19, 0x1B, 0x1A, 0x01, 0x01, 0x01, 0x01};
  for (std::size_t i = 0; i < 8; ++i) arrows[i] = kArrows[i];
}
void ScrollBarStyle::Load(pc::ByteStream& stream) {
  track.Load(stream);
  for (std::size_t i : kArrowOrder) LoadByte(stream, arrows[i]);
}
void ScrollBarStyle::Store(pc::ByteStream& stream) const {
  track.Store(stream);
  for (std::size_t i : kArrowOrder) StoreByte(stream, arrows[i]);
}

// ---- WindowStyle (frame, pane, bars) and BarPaneStyle (pane, bar).

void WindowStyle::SetDefaults() {
  scrollBar.SetDefaults();
  frame.SetDefaults();
  pane.SetDefaults();
}
// Stored bytes 0 to 2 go to the frame, 3 to 5 to the pane and 6 to 21 to the bars, although the
// bars come first in memory. A raw copy of the struct would therefore not match the stored form.
void WindowStyle::Load(pc::ByteStream& stream) {
  frame.Load(stream);
  pane.Load(stream);
  scrollBar.Load(stream);
}
void WindowStyle::Store(pc::ByteStream& stream) const {
  frame.Store(stream);
  pane.Store(stream);
  scrollBar.Store(stream);
}

void BarPaneStyle::SetDefaults() {
  scrollBar.SetDefaults();
  pane.SetDefaults();
}
void BarPaneStyle::Load(pc::ByteStream& stream) {
  pane.Load(stream);
  scrollBar.Load(stream);
}
void BarPaneStyle::Store(pc::ByteStream& stream) const {
  pane.Store(stream);
  scrollBar.Store(stream);
}

// ---- StyleBase: nothing.

void StyleBase::Load(pc::ByteStream& /*stream*/) {}
// Moves no byte, so the call that Style makes ahead of its entries does not shift the stored form.
void StyleBase::Store(pc::ByteStream& /*stream*/) {}
void StyleBase::PrepareHook() {}
void StyleBase::SpareHook() {}
void StyleBase::SetDefaults() {}

// ---- Style

Style* Style::Init() {
  void* memory = pc::GetMem(sizeof(Style));
  if (memory == nullptr) return nullptr;
  Style* style = ::new (memory) Style();
  // Both calls are made after construction, so they reach the overrides of Style. The defaults
  // come last and overwrite whatever the hook may have put into the entries.
  style->PrepareHook();
  style->SetDefaults();
  return style;
}

void Style::PrepareHook() {
  StyleBase::PrepareHook();
}
void Style::SpareHook() {
  StyleBase::SpareHook();
}

void Style::SetDefaults() {
  StyleBase::SetDefaults();
  desktopEntry.SetDefaults();
  frameEntry.SetDefaults();
  paneEntry.SetDefaults();
  windowEntry.SetDefaults();
  statusEntry.SetDefaults();
  trackEntry.SetDefaults();
  scrollBarEntry.SetDefaults();
  barPaneEntry.SetDefaults();
  sixByteEntry.SetDefaults();
  pairEntryA.SetDefaults();
  pairEntryB.SetDefaults();
  checkMarkEntry.SetDefaults();
}

// This sequence is the stored format: the window entry starts at offset 8, the status entry at 30,
// the check marks at 84. Bytes whose reads fail keep what they held, so loading over a style with
// defaults leaves the defaults in those places.
void Style::Load(pc::ByteStream& stream) {
  StyleBase::Load(stream);
  desktopEntry.Load(stream);
  frameEntry.Load(stream);
  paneEntry.Load(stream);
  windowEntry.Load(stream);
  statusEntry.Load(stream);
  trackEntry.Load(stream);
  scrollBarEntry.Load(stream);
  barPaneEntry.Load(stream);
  sixByteEntry.Load(stream);
  pairEntryA.Load(stream);
  pairEntryB.Load(stream);
  checkMarkEntry.Load(stream);
}

// Must keep the sequence of Load. An added entry belongs in both and in SetDefaults, and it
// changes kStoredSize, now 2+3+3+22+1+8+16+19+6+2+2+14 = 98.
void Style::Store(pc::ByteStream& stream) {
  StyleBase::Store(stream);
  desktopEntry.Store(stream);
  frameEntry.Store(stream);
  paneEntry.Store(stream);
  windowEntry.Store(stream);
  statusEntry.Store(stream);
  trackEntry.Store(stream);
  scrollBarEntry.Store(stream);
  barPaneEntry.Store(stream);
  sixByteEntry.Store(stream);
  pairEntryA.Store(stream);
  pairEntryB.Store(stream);
  checkMarkEntry.Store(stream);
}

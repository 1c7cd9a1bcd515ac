#pragma once
// The look of the toolkit in one object: the characters and colour attributes the
// widgets draw with, one entry per kind of widget. A widget keeps a pointer to its entry
// (never a copy) and reads it on every Draw, so a change shows at the next redraw.
//
// Every entry type is a plain record of bytes with three operations: set its defaults,
// read it from a stream and write it to a stream. The stored form of the whole style is
// 98 bytes, one transfer per byte, no header. Most entries store their bytes in order;
// the exceptions are listed on the types below.

#include <cstddef>
#include <cstdint>

#include "platform/Runtime.h"

/// A record of N bytes, indexed like the entries are documented.
template <std::size_t N>
struct ByteEntry {
  std::uint8_t bytes[N];

  constexpr std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
  constexpr std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
};

/// 0 fill character, 1 fill attribute.
struct DesktopStyle : ByteEntry<2> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// Frame attribute: 0 window focused itself, 1 a view inside it focused, 2 window not on
/// the focus path.
struct FrameStyle : ByteEntry<3> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 text attribute, 1 cursor attribute while the pane is focused, 2 while it is not.
struct PaneStyle : ByteEntry<3> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 vertical track, 1 vertical thumb, 2 horizontal track, 3 horizontal thumb character;
/// 4 to 7 their attributes. Stored as 0, 1, 4, 5, 2, 3, 6, 7 (each direction together).
struct TrackStyle : ByteEntry<8> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 to 7 a TrackStyle; 8 up, 9 down, 10 left, 11 right arrow character; 12 to 15 their
/// attributes. Stored as the track, then 8, 12, 9, 13, 10, 14, 11, 15 (each arrow with
/// its attribute).
struct ScrollBarStyle {
  TrackStyle track;
  std::uint8_t arrows[8];

  /// Byte i of the 16-byte entry.
  constexpr std::uint8_t& operator[](std::size_t i) { return i < 8 ? track[i] : arrows[i - 8]; }
  constexpr std::uint8_t operator[](std::size_t i) const {
    return i < 8 ? track[i] : arrows[i - 8];
  }

  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 to 15 the scroll bars, 16 to 18 the frame, 19 to 21 the pane. Stored as frame,
/// pane, scroll bars.
struct WindowStyle {
  ScrollBarStyle scrollBar;
  FrameStyle frame;
  PaneStyle pane;

  /// Byte i of the 22-byte entry.
  constexpr std::uint8_t& operator[](std::size_t i) {
    return i < 16 ? scrollBar[i] : i < 19 ? frame[i - 16] : pane[i - 19];
  }
  constexpr std::uint8_t operator[](std::size_t i) const {
    return i < 16 ? scrollBar[i] : i < 19 ? frame[i - 16] : pane[i - 19];
  }

  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 to 15 a scroll bar, 16 to 18 a pane. Stored as pane, scroll bar.
struct BarPaneStyle {
  ScrollBarStyle scrollBar;
  PaneStyle pane;

  constexpr std::uint8_t& operator[](std::size_t i) { return i < 16 ? scrollBar[i] : pane[i - 16]; }
  constexpr std::uint8_t operator[](std::size_t i) const {
    return i < 16 ? scrollBar[i] : pane[i - 16];
  }

  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 text attribute of the status line.
struct StatusStyle : ByteEntry<1> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// Six bytes that no widget reads.
struct SixByteStyle : ByteEntry<6> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// Two bytes that no widget reads. Stored byte 1 first.
struct PairStyle : ByteEntry<2> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

/// 0 to 2 the unchecked mark, 3 to 5 the checked mark, 6 to 13 eight attributes.
struct CheckMarkStyle : ByteEntry<14> {
  void SetDefaults();
  void Load(pc::ByteStream& stream);
  void Store(pc::ByteStream& stream) const;
};

static_assert(sizeof(DesktopStyle) == 2 && sizeof(FrameStyle) == 3 && sizeof(PaneStyle) == 3);
static_assert(sizeof(TrackStyle) == 8 && sizeof(ScrollBarStyle) == 16);
static_assert(sizeof(WindowStyle) == 22 && sizeof(BarPaneStyle) == 19);
static_assert(sizeof(StatusStyle) == 1 && sizeof(SixByteStyle) == 6 && sizeof(PairStyle) == 2);
static_assert(sizeof(CheckMarkStyle) == 14);

/// Five operations that do nothing; Style fills them in.
class StyleBase {
 public:
  StyleBase(const StyleBase&) = delete;
  StyleBase& operator=(const StyleBase&) = delete;

  /// 0: reads the stored form.
  virtual void Load(pc::ByteStream& stream);
  /// 1: writes the stored form.
  virtual void Store(pc::ByteStream& stream);
  /// 2: called by the constructor before SetDefaults.
  virtual void PrepareHook();
  /// 3: called by no part of the system.
  virtual void SpareHook();
  /// 4: sets every entry to its defaults.
  virtual void SetDefaults();

 protected:
  StyleBase() = default;
  ~StyleBase() = default;  // lives until the program ends
};

class Style : public StyleBase {
 public:
  /// Size of the stored form in bytes.
  static constexpr int kStoredSize = 98;

  /// A style with the built-in defaults, or null when memory runs short.
  static Style* Init();

  void Load(pc::ByteStream& stream) override;
  void Store(pc::ByteStream& stream) override;
  void PrepareHook() override;
  void SpareHook() override;
  void SetDefaults() override;

  // The entries, in this order.
  DesktopStyle desktopEntry;
  FrameStyle frameEntry;
  PaneStyle paneEntry;
  WindowStyle windowEntry;
  StatusStyle statusEntry;
  TrackStyle trackEntry;
  ScrollBarStyle scrollBarEntry;
  BarPaneStyle barPaneEntry;
  SixByteStyle sixByteEntry;
  PairStyle pairEntryA;
  PairStyle pairEntryB;
  CheckMarkStyle checkMarkEntry;

 protected:
  Style() = default;
  ~Style() = default;
};

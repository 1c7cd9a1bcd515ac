#pragma once
// A terminal emulator (libvterm) to replay a screen writer's bytes into and read back
// cell by cell: what a terminal would show. Header only, so that the tests and the fuzz
// targets, built by different compilers, share it.

#include <vterm.h>

#include <cstdint>
#include <vector>

namespace vterm_replay {

class Emulator {
 public:
  Emulator(int columns, int rows) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE)
          static_cast<Emulator*>(user)->cursorVisible_ = val->boolean;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(vt_, rows, columns);
  }
  void Feed(const std::vector<std::uint8_t>& bytes) {
    vterm_input_write(vt_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  /// A cell's colour as 0xRRGGBB, indexed colours through the emulator's palette.
  std::uint32_t Rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return static_cast<std::uint32_t>(colour.rgb.red) << 16 | colour.rgb.green << 8 |
           colour.rgb.blue;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool CursorVisible() const { return cursorVisible_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
  int rows_;
  bool cursorVisible_ = true;
};

}  // namespace vterm_replay

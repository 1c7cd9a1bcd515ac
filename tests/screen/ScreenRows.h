#pragma once
// Reading the screen buffer back as readable text for golden comparisons.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Cp437.h"
#include "screen/Screen.h"

namespace screen_test {

/// `count` cells of buffer row `row` from column `from`, as UTF-8.
inline std::string BufferRow(int row, int from = 0, int count = kScreenWidth) {
  std::string out;
  const Cell* cells = ScreenBufferCells();
  for (int c = from; c < from + count; ++c)
    out += cp437::ToUtf8(&cells[row * kScreenWidth + c].character, 1);
  return out;
}

/// Rows `first` to `last` of the buffer, columns from `from`, `count` wide.
inline std::vector<std::string> BufferRows(int first, int last, int from = 0,
                                           int count = kScreenWidth) {
  std::vector<std::string> rows;
  for (int r = first; r <= last; ++r) rows.push_back(BufferRow(r, from, count));
  return rows;
}

inline std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

inline std::uint8_t AttrAt(int column, int row) {
  return ScreenBufferCells()[row * kScreenWidth + column].attribute;
}
inline std::uint8_t CharAt(int column, int row) {
  return ScreenBufferCells()[row * kScreenWidth + column].character;
}

/// The usual start of a test: a fresh machine and a screen with a full-screen area,
/// every cell a middle dot so that untouched cells show in the goldens.
class ScreenFixture : public ::testing::Test {
 protected:
  static constexpr std::uint8_t kBackground = 0xFA;  // ·
  static constexpr std::uint8_t kBackgroundAttr = 0x07;

  void SetUp() override {
    InitScreen(100);
    ASSERT_NE(ScreenBufferCells(), nullptr);
    ClearScreen(kBackground, kBackgroundAttr);
  }
  void TearDown() override { DoneScreen(); }

  pc::HeadlessHost host;
};

}  // namespace screen_test

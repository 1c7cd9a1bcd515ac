// Input a user never meant to send, and a terminal that keeps changing its size.
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

// Bytes and sequences of every kind except the two that end the program on purpose
// (Ctrl+C, a lone Escape, and their keyboard-protocol forms) and complete mouse reports
// with a button (they would drag the window somewhere; the mouse has tests of its own).
std::string Garbage(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto number = [&] { return std::to_string(pick(3) == 0 ? pick(100000) : pick(300)); };
  std::string out;
  switch (pick(8)) {
    case 0: {  // plain bytes, control codes and UTF-8 fragments
      for (int i = 0, n = 1 + pick(16); i < n; ++i) {
        auto b = static_cast<char>(pick(256));
        if (b == 0x03 || b == 0x1b) b = 'x';
        out += b;
      }
      break;
    }
    case 1: {  // CSI with random parameters and a random final byte
      out = "\x1b[";
      if (pick(3) == 0) out += "?<>="[pick(4)];
      for (int i = 0, n = pick(4); i < n; ++i) out += number() + (pick(4) == 0 ? ":" : ";");
      char final = static_cast<char>(0x40 + pick(0x3f));
      if (final == 'u' || final == 'M' || final == 'm') final = 'A';
      out += final;
      // "CSI 27 ; m ; code ~" is another terminal's form of a modified key.
      if (out.rfind("\x1b[27", 0) == 0) out[3] = '8';
      break;
    }
    case 2:  // SS3 and Alt + key
      out = std::string("\x1b") + "O["[pick(2)] + static_cast<char>(0x40 + pick(0x3f));
      break;
    case 3:  // pointer motion without buttons, also far outside the screen
      out = "\x1b[<35;" + number() + ";" + number() + "M";
      break;
    case 4:  // truncated and malformed mouse reports, then a byte that ends them
      out = std::string("\x1b[<") + (pick(2) ? "0;" : "64;9") + (pick(2) ? "x" : ";;;M");
      break;
    case 5:  // keyboard-protocol reports of harmless keys, presses and releases
      out = "\x1b[" + std::to_string(97 + pick(26)) + ";" + std::to_string(1 + pick(4)) + ":" +
            std::to_string(1 + pick(3)) + "u";
      break;
    case 6:  // an OSC or DCS string, possibly never terminated properly
      out = std::string(pick(2) ? "\x1b]" : "\x1bP") + "0;junk" + (pick(2) ? "\x07" : "\x1b\\");
      break;
    default:  // over-long parameter lists
      out = "\x1b[";
      for (int i = 0; i < 40; ++i) out += "1;";
      out += "H";
      break;
  }
  return out;
}

// Waits until the screen's text has stayed the same for `quiet` (colours may change).
bool WaitTextSettled(pty::PtySession& session, pty::Duration quiet, pty::Duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> last = session.Screen();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    session.Pump(5ms);
    std::vector<std::string> now = session.Screen();
    if (now != last) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= quiet) {
      return true;
    }
  }
  return false;
}

TEST_F(ProgramTest, GarbageInputLeavesItResponsive) {
  StartAndComplete();
  std::mt19937 random(20240601);
  for (int chunk = 0; chunk < 300; ++chunk) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += Garbage(random);
    s->SendBytes(bytes);
    s->Pump(3ms);
  }
  // A slow machine may still be working through the garbage for seconds: a key sent
  // before it is done could be undone by the cursor keys still queued. The pointer
  // blinks where the garbage left it, so the screen's text is what has to settle.
  ASSERT_TRUE(WaitTextSettled(*s, 500ms, 60s)) << "the screen never settled";
  ASSERT_FALSE(s->Poll().has_value()) << "the program ended on garbage";
  // Home brings the view back to column 0; then the pane must show 22 consecutive lines
  // of the unchanged report, and the cursor must be among them.
  s->SendKey(pty::Key::Home);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        const auto at = Indicator();
        return at.has_value() && at->second == 0;
      },
      10s))
      << s->Row(24);
  ASSERT_TRUE(WaitTextSettled(*s, 300ms, 10s));  // the pane's redraw has arrived whole
  const auto indicator = Indicator();
  ASSERT_TRUE(indicator.has_value()) << s->ScreenText();
  ASSERT_EQ(indicator->second, 0) << s->Row(24);
  const std::vector<std::string>& report = ExpectedReport();
  const std::vector<std::string> rows = PaneRows();
  const int cursor = indicator->first;
  bool found = false;
  for (int first = std::max(0, cursor - 21); first <= cursor && !found; ++first) {
    if (first + 22 > static_cast<int>(report.size())) break;
    found = std::equal(rows.begin(), rows.end(), report.begin() + first);
  }
  EXPECT_TRUE(found) << "cursor line " << cursor << "\n" << s->ScreenText();
  EXPECT_EQ(TrimRight(s->Row(0)), Centred(kDoneText));
  // Still taking keys: Up (or Down at the top) moves the indicator.
  s->SendKey(cursor > 0 ? pty::Key::Up : pty::Key::Down);
  EXPECT_TRUE(WaitIndicator(cursor > 0 ? cursor - 1 : 1, 0, 5s)) << s->Row(24);
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

TEST_F(ProgramTest, ResizeStormEndsCorrectlyPainted) {
  StartAndComplete();
  s->SendKey(pty::Key::PageDown);
  ASSERT_TRUE(WaitIndicator(22, 0));
  s->WaitQuiet(300ms, 2s);
  const std::vector<std::string> before = s->Screen();
  const std::pair<int, int> sizes[] = {{24, 80},  {10, 30}, {50, 200}, {1, 1},   {25, 79},
                                       {30, 100}, {5, 120}, {25, 80},  {12, 40}, {40, 90}};
  for (int round = 0; round < 5; ++round) {
    for (auto [rows, cols] : sizes) {
      s->Resize(rows, cols);
      s->Pump(2ms);
    }
  }
  // Shrunk to a single cell, the terminal lost everything: what shows now was repainted.
  s->Resize(1, 1);
  s->PumpFor(100ms);
  s->Resize(25, 80);
  ASSERT_TRUE(s->WaitFor([&] { return s->Screen() == before; }, 3s)) << s->ScreenText();
  // And it still works.
  s->SendKey(pty::Key::Down);
  EXPECT_TRUE(WaitIndicator(23, 0)) << s->Row(24);
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

}  // namespace
}  // namespace program

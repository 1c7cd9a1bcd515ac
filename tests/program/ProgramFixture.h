#pragma once
// The real program under the pty harness, and what a test needs to read its screen: the
// window's frame, its position indicator, and the report it should show.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PtySession.h"

namespace program {

using namespace std::chrono_literals;

inline constexpr const char* kBinary = DAMEN_BINARY;

inline const std::string kStartText = ">8-Damen-Problem berechnen...";
inline const std::string kDoneText = "100% Prozent berechnet...(Programm mit [ESC] beenden !)";
inline const std::string kPausedSuffix =
    "% Prozent berechnet...(Program mit [ESC] beenden/[RETURN] fortsetzen)";
inline const std::string kTitle = "Lösungen zum 8-Damen-Problem";
inline const std::string kSummary = "Lösungen Insgesammt :92  davon Grundlösungen :12";

/// The report as the search writes it, line by line in UTF-8 (computed in this process
/// with the same search, into a TextBuffer).
const std::vector<std::string>& ExpectedReport();

/// `text` centred in 80 columns the way the status line centres it.
std::string Centred(const std::string& text);

std::string TrimRight(std::string s);
/// UTF-8 aware: the `count` characters of `row` from character `from` on.
std::string Columns(const std::string& row, int from, int count);

/// The CGA colours the terminal shows for the attribute nibbles.
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kBlue = 0x0000AA;
inline constexpr std::uint32_t kLightGrey = 0xAAAAAA;
inline constexpr std::uint32_t kYellow = 0xFFFF55;
inline constexpr std::uint32_t kRed = 0xAA0000;

/// The pace tests leave to the program when they give none: the search at full speed,
/// so that a test does not wait for it at the pace a user watches.
inline const std::vector<std::string> kFullSpeed = {"--speed", "max"};

class ProgramTest : public ::testing::Test {
 protected:
  /// Starts the program and waits for its first painted screen. Without a --speed among
  /// the arguments the search runs at full speed (kFullSpeed).
  void Start(pty::Options options = {});
  /// Starts it and waits for the completion text.
  void StartAndComplete(pty::Options options = {});

  /// Pages down from the top through the whole report and checks that every line shows
  /// exactly as the search wrote it. Expects the cursor at [0:0].
  void ExpectWholeReportByPageDown();

  /// The cursor position the window's bottom border shows, "[line:column]" on
  /// `borderRow`; none when the row has no indicator.
  std::optional<std::pair<int, int>> Indicator(int borderRow = 24) const;
  /// Waits until the indicator reads (line, column).
  bool WaitIndicator(int line, int column, pty::Duration timeout = 2s);
  /// Waits until the indicator changes from what it shows now; the new value.
  std::optional<std::pair<int, int>> WaitIndicatorChange(pty::Duration timeout = 2s);

  /// The pane's rows as text (columns 1 to 78 of rows 2 to 23), trailing blanks removed.
  std::vector<std::string> PaneRows() const;

  /// Ends the program with Escape and checks the exit and the terminal's state.
  void ExpectCleanExit(const pty::ExitStatus& status);
  void ExpectTerminalRestored();

  std::unique_ptr<pty::PtySession> s;
  /// Cleared by a test that wants the program's own default pace.
  bool fullSpeed = true;
};

}  // namespace program

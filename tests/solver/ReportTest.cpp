/*
 * Calls the report writer directly, without a search, and compares what reaches the recorder with
 * the expected text. Expectations with umlauts or box characters pass through Cp437 first, because
 * the report holds code page 437 bytes. The last test checks the progress line's texts, which come
 * back as strings and need no recorder.
 */
#include <gtest/gtest.h>

#include <string>

#include "solver/Report.h"
#include "tests/solver/Recorder.h"

namespace {

using solver_test::Bytes;
using solver_test::Cp437;
using solver_test::Recorder;

TEST(Report, HeadingsCarryTheirNumbersWithoutPadding) {
  const Placement p = {0, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    std::uint16_t solution;
    bool isFundamental;
    std::uint16_t fundamental;
    const char* symmetryText;
    const char* heading;
  };
  // The last case passes 12 as the fundamental number of a solution that is not fundamental; the
  // heading must leave it out.
  const Case cases[] = {
      {1, true, 1, "", "Lösung Nr.1 (Grundlösung Nr.1)\r"},
      {14, true, 10, "*H1*", "Lösung Nr.14 (Grundlösung Nr.10)\r"},
      {38, false, 0, "*R10**RHV10*", "Lösung Nr.38 (keine Grundlösung*R10**RHV10*)\r"},
      {100, false, 12, "*V3*", "Lösung Nr.100 (keine Grundlösung*V3*)\r"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    const std::string text = c.symmetryText;
    AppendSolutionReport(
        recorder, p, c.solution, c.isFundamental, c.fundamental,
        ShortString(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_EQ(recorder.appends.size(), 84u);
    EXPECT_EQ(recorder.appends[0], Cp437(c.heading));
  }
}

TEST(Report, QueenInTheFirstColumnFollowsTheRowLabel) {
  Recorder recorder;
  // These queens attack one another, but the report draws whatever placement it is given. Columns
  // 0 and 7 put a queen against the left and the right border.
  AppendSolutionReport(recorder, Placement{0, 7, 0, 7, 0, 7, 0, 7}, 1, true, 1, ShortString());
  const std::string report = recorder.Report();
  EXPECT_NE(report.find(Cp437("\r     1 ║XX║  ║")), std::string::npos);
  EXPECT_NE(report.find(Cp437("\r     2 ║  ║  ║  ║  ║  ║  ║  ║XX║\r")), std::string::npos);
  EXPECT_NE(report.find(Cp437("\r     8 ║  ║  ║  ║  ║  ║  ║  ║XX║\r       ╚")), std::string::npos);
}

TEST(Report, ProgressTexts) {
  EXPECT_EQ(Bytes(StartText()), ">8-Damen-Problem berechnen...");
  EXPECT_EQ(Bytes(SearchingText(2)), "2% Prozent berechnet...(mit [ESC] abbrechen)");
  EXPECT_EQ(Bytes(PausedText(62)),
            "62% Prozent berechnet...(Program mit [ESC] beenden/[RETURN] fortsetzen)");
  EXPECT_EQ(Bytes(CompletedText()), "100% Prozent berechnet...(Programm mit [ESC] beenden !)");
}

}  // namespace

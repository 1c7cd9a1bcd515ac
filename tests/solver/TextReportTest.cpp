// The text report's encoder: the window's pieces as a text file's bytes, in blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "solver/Search.h"
#include "solver/TextReport.h"

namespace {

class Collector final : public TextReport {
 public:
  using TextReport::TextReport;
  std::vector<std::string> blocks;
  std::string Text() const {
    std::string text;
    for (const std::string& b : blocks) text += b;
    return text;
  }

 protected:
  void Write(std::string_view bytes) override { blocks.emplace_back(bytes); }
};

ShortString Piece(std::string_view utf8) {
  const std::string bytes = cp437::FromUtf8(utf8);
  return ShortString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(TextReport, CarriageReturnsBecomeLineEndsAndGlyphsTheirEncoding) {
  struct Case {
    TextEncoding encoding;
    std::string expected;
  };
  // One line end per carriage return and one for the last line; the control codes
  // other than 13 are glyphs on the PC's screen, so they stay glyphs here.
  const Case cases[] = {
      {TextEncoding::Utf8, "Lösung ╔═╗\n\nX☺♫\n"},
      {TextEncoding::Cp437, "L\x94sung \xC9\xCD\xBB\r\n\r\nX\x01\x0E\r\n"},
  };
  for (const Case& c : cases) {
    Collector report(c.encoding);
    report.AppendText(Piece("Lösung ╔═"));
    report.AppendText(Piece("╗\r\r"));
    report.SetText(Piece("50% Prozent berechnet"));  // the progress line is not report
    report.AppendText(Piece("X☺♫"));
    EXPECT_TRUE(report.blocks.empty());  // nothing written before a block has gathered
    report.Finish();
    EXPECT_EQ(report.Text(), c.expected);
  }
}

TEST(TextReport, WholeSearchComesInBlocksInOrder) {
  Collector report(TextEncoding::Utf8);
  ResetSearch();
  SetSearchOutput(&report);
  RunSearch();
  SetSearchOutput(nullptr);
  report.Finish();
  ASSERT_GE(report.blocks.size(), 3u);
  for (std::size_t i = 0; i + 1 < report.blocks.size(); ++i) {
    EXPECT_GE(report.blocks[i].size(), TextReport::kBlockSize) << i;
    // A block never ends inside a character's UTF-8 sequence: the next one starts a
    // character.
    EXPECT_NE(static_cast<unsigned char>(report.blocks[i + 1].front()) & 0xC0, 0x80) << i;
  }
  const std::string text = report.Text();
  EXPECT_EQ(text.rfind("Lösung Nr.1 (Grundlösung Nr.1)\n", 0), 0u);
  const std::string summary = "Lösungen Insgesammt :92  davon Grundlösungen :12\n";
  ASSERT_GE(text.size(), summary.size());
  EXPECT_EQ(text.substr(text.size() - summary.size()), summary);
}

}  // namespace

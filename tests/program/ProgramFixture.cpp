/*
 * Runs the search once inside the test process to get the expected report, and drives the real
 * program in a pseudo-terminal to compare its screen with it. Start must come first, since it
 * creates the session that the screen readers and waits use. Rows come back as UTF-8, so Columns
 * and Centred count characters, not bytes. PaneRows and Indicator read the screen as it stands,
 * while the Wait functions repeat such reads until a match or the timeout.
 */
#include "tests/program/ProgramFixture.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Cp437.h"
#include "solver/Search.h"
#include "text/TextBuffer.h"

namespace program {
namespace {

// Keeps only appended text: what arrives through SetText is dropped and so never mixes with the
// report lines. The buffer is borrowed, not owned.
class BufferOutput final : public SearchOutput {
 public:
  explicit BufferOutput(TextBuffer* buffer) : buffer_(buffer) {}
  void AppendText(const ShortString& text) override { buffer_->Append(text); }
  void SetText(const ShortString&) override {}

 private:
  TextBuffer* buffer_;
};

std::vector<std::string> ComputeReport() {
  pc::HeadlessHost host;
  // Kept for the whole run, like the program's own buffer (and so still reachable).
  static TextBuffer* buffer = TextBuffer::Init(TextBuffer::kMaxCapacity);
  BufferOutput output(buffer);
  ResetSearch();
  SetSearchOutput(&output);
  RunSearch();
  // The output is a local, so the search must not keep a pointer to it after the return; the host
  // is detached below for the same reason.
  SetSearchOutput(nullptr);
  std::vector<std::string> lines;
  std::int32_t position = 0;
  for (std::int32_t n = 0; n < buffer->LineCount(); ++n) {
    ShortString line = buffer->ReadLine(position);
    lines.push_back(TrimRight(cp437::ToUtf8(line)));
  }
  pc::AttachHost(nullptr);
  return lines;
}

}  // namespace

const std::vector<std::string>& ExpectedReport() {
  // The search runs on the first call only; later calls share the same lines.
  static const std::vector<std::string> report = ComputeReport();
  return report;
}

std::string Centred(const std::string& text) {
  // The status line puts the text at width / 2 - length / 2.
  int length = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so "ö" is one character. kDoneText has
  // 55: 40 - 27 puts 13 blanks before it.
  for (unsigned char c : text) length += (c & 0xC0) != 0x80;
  return std::string(static_cast<std::size_t>(40 - length / 2), ' ') + text;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The lead byte gives each character's length, and each character counts as one column: from
// "╔═╗", column 1 is the three bytes of "═". Columns past the end of the row add nothing.
std::string Columns(const std::string& row, int from, int count) {
  std::string out;
  int index = 0;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(row[i]);
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    if (index >= from && index < from + count) out += row.substr(i, len);
    ++index;
    i += len;
  }
  return out;
}

void ProgramTest::Start(pty::Options options) {
  // Both spellings count, "--speed 10k" as two arguments and "--speed=10k" as one.
  const bool paced = std::any_of(
      options.args.begin(), options.args.end(),
      [](const std::string& a) { return a == "--speed" || a.rfind("--speed=", 0) == 0; });
  if (!paced && fullSpeed) {
    options.args.insert(options.args.begin(), kFullSpeed.begin(), kFullSpeed.end());
  }
  s = std::make_unique<pty::PtySession>(kBinary, std::move(options));
  ASSERT_TRUE(s->WaitForText(kTitle, 5s)) << s->ScreenText();
}

void ProgramTest::StartAndComplete(pty::Options options) {
  Start(std::move(options));
  ASSERT_TRUE(s->WaitForRow(0, Centred(kDoneText), 10s)) << s->ScreenText();
}

// With the cursor at the pane's bottom row, the rows show lines L - 21 to L.
void ProgramTest::ExpectWholeReportByPageDown() {
  const std::vector<std::string>& report = ExpectedReport();
  const int lastLine = static_cast<int>(report.size()) - 1;
  ASSERT_EQ(TrimRight(report.back()), kSummary);
  std::map<int, std::string> seen;
  auto take = [&](int firstLine) {
    const std::vector<std::string> rows = PaneRows();
    for (int i = 0; i < 22; ++i) seen[firstLine + i] = rows[static_cast<std::size_t>(i)];
  };
  ASSERT_TRUE(WaitIndicator(0, 0));
  take(0);
  int line = 0;
  while (line < lastLine) {
    s->SendKey(pty::Key::PageDown);
    const int expectedLine = std::min(line + 22, lastLine);
    ASSERT_TRUE(WaitIndicator(expectedLine, 0)) << "after line " << line << "\n" << s->ScreenText();
    s->Pump(30ms);  // the rows of the same frame
    line = expectedLine;
    take(line - 21);
  }
  // Checked before the comparison, because seen[n] would quietly insert an empty row for a missing
  // line.
  ASSERT_EQ(static_cast<int>(seen.size()), lastLine + 1);
  for (int n = 0; n <= lastLine; ++n) {
    ASSERT_EQ(seen[n], report[static_cast<std::size_t>(n)]) << "line " << n;
  }
  EXPECT_EQ(PaneRows().back(), kSummary);
}

std::optional<std::pair<int, int>> ProgramTest::Indicator(int borderRow) const {
  const std::string row = s->Row(borderRow);
  const std::string::size_type open = row.find('[');
  if (open == std::string::npos) return std::nullopt;
  int line = 0;
  int column = 0;
  char close = 0;
  // The third conversion makes sure the bracket closes: a cut "[12:3" yields only two and counts
  // as no indicator.
  if (std::sscanf(row.c_str() + open, "[%d:%d%c", &line, &column, &close) != 3 || close != ']') {
    return std::nullopt;
  }
  return std::make_pair(line, column);
}

bool ProgramTest::WaitIndicator(int line, int column, pty::Duration timeout) {
  return s->WaitFor([&] { return Indicator() == std::make_pair(line, column); }, timeout);
}

std::optional<std::pair<int, int>> ProgramTest::WaitIndicatorChange(pty::Duration timeout) {
  const auto before = Indicator();
  s->WaitFor([&] { return Indicator().has_value() && Indicator() != before; }, timeout);
  // After a timeout this is still the old value, or none.
  return Indicator();
}

std::vector<std::string> ProgramTest::PaneRows() const {
  std::vector<std::string> rows;
  // Leaves out the frame and the scroll bar; element 0 is screen row 2.
  for (int r = 2; r <= 23; ++r) rows.push_back(TrimRight(Columns(s->Row(r), 1, 78)));
  return rows;
}

void ProgramTest::ExpectTerminalRestored() {
  EXPECT_FALSE(s->AltScreen());
  EXPECT_EQ(s->MouseMode(), 0);
  EXPECT_TRUE(s->CursorVisible());
  EXPECT_TRUE(s->KittyStack().empty());
  std::string difference;
  EXPECT_TRUE(pty::SameTermios(s->TermiosAtStart(), s->CurrentTermios(), &difference))
      << difference;
}

void ProgramTest::ExpectCleanExit(const pty::ExitStatus& status) {
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  ExpectTerminalRestored();
}

}  // namespace program

// The main procedure on the headless machine: which keys pause, resume and end the
// search, and which do nothing, through the real GUI passes that carry a typed key into
// CurrentKey.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "hosts/headless/HeadlessHost.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Pc.h"
#include "solver/MainProcedure.h"
#include "solver/Report.h"
#include "solver/Search.h"
#include "text/TextBuffer.h"
#include "views/Gui.h"
#include "widgets/StatusLine.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

constexpr int kPassTicks = 101;  // the solver's pass period is 100 reloads
constexpr std::int32_t kReportBytes = 57941;

struct Scan {
  std::uint8_t make;
};
constexpr Scan kEscape{0x01};
constexpr Scan kReturn{0x1C};
constexpr Scan kLetterA{0x1E};
constexpr Scan kCursorDown{0x50};  // with the E0 prefix

std::string Text(const ShortString& s) {
  return std::string(reinterpret_cast<const char*>(s.Data()), s.Length());
}

std::string ProgressText() {
  const auto& text = ProgressLine->text;
  return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
}

std::int32_t ReportLength() {
  return SolutionsWindow->pane->buffer->length;
}

// One step of the user's part: what is expected now that the main loop waits, and the
// key to press next. The key is typed and a pass runs, so it is in CurrentKey when the
// main loop looks again.
struct Step {
  std::function<void()> expect;
  Scan key;
};

class MainLoop : public testing::Test {
 protected:
  // Runs the main procedure with Escape already taken by a pass (as when the user
  // presses it right at the start), then plays `steps` at its waits. Returns the exit
  // code, or -1 when the program did not end after the last step.
  int Run(std::vector<Step> steps) {
    StartProgram();
    CurrentKey = KeyEscape;
    std::size_t next = 0;
    host.onWait = [&] {
      if (next == steps.size()) {
        ADD_FAILURE() << "still waiting after the last step";
        throw Stuck{};
      }
      const Step& step = steps[next++];
      step.expect();
      if (step.key.make == kCursorDown.make)
        host.Type({0xE0, step.key.make});
      else
        host.Type({step.key.make});
      host.Type({static_cast<std::uint8_t>(step.key.make | 0x80)});
      host.Tick(kPassTicks + 1);
    };
    try {
      MainProcedure();
    } catch (const pc::ProgramEnded& end) {
      EXPECT_EQ(next, steps.size()) << "ended before its last step";
      return end.code;
    } catch (const Stuck&) {
    }
    return -1;
  }

  struct Stuck {};
  pc::HeadlessHost host;
};

void ExpectPausedAtTheFirstPermutation() {
  EXPECT_EQ(Progress, 1);
  EXPECT_EQ(CurrentPlacement, (Placement{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(SolutionCount, 0);
  EXPECT_EQ(ProgressText(), Text(PausedText(2)));
}

void ExpectJustPaused() {
  ExpectPausedAtTheFirstPermutation();
  EXPECT_EQ(CurrentKey.load(), 0);  // the Escape that paused is gone
}

void ExpectFinished() {
  EXPECT_EQ(Progress, -1);
  EXPECT_EQ(SolutionCount, 92);
  EXPECT_EQ(ReportLength(), kReportBytes);  // one report and one summary, no more
  EXPECT_EQ(ProgressText(), Text(CompletedText()));
}

TEST_F(MainLoop, OtherKeysLeaveThePauseAndReturnResumesToTheEnd) {
  const int code = Run({
      {ExpectJustPaused, kLetterA},
      {ExpectPausedAtTheFirstPermutation, kCursorDown},
      {ExpectPausedAtTheFirstPermutation, kReturn},
      {ExpectFinished, kReturn},  // Return after completion does nothing
      {ExpectFinished, kLetterA},
      {ExpectFinished, kEscape},
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(TimerInstalled());  // the shutdown hooks ran
}

TEST_F(MainLoop, EscapeWhilePausedEndsWithoutCompleting) {
  const int code = Run({{ExpectJustPaused, kEscape}});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Progress, 1);
  EXPECT_EQ(SolutionCount, 0);
  EXPECT_EQ(ReportLength(), 0);
}

// The window shows the pause, and the key that resumed is not taken for a second pause.
TEST_F(MainLoop, ThePassShowsThePauseTextOnRowZero) {
  const int code = Run({
      {[&] {
         host.Tick(kPassTicks + 1);
         EXPECT_NE(host.RowText(0).find(Text(PausedText(2))), std::string::npos)
             << host.ScreenUtf8();
       },
       kReturn},
      {[&] {
         host.Tick(kPassTicks + 1);
         EXPECT_NE(host.RowText(0).find(Text(CompletedText())), std::string::npos)
             << host.ScreenUtf8();
       },
       kEscape},
  });
  EXPECT_EQ(code, 0);
}

// In the read-only report a character key moves the cursor one column on, past the
// screen's 80 columns up to the pane's limit of 255, and no further.
TEST_F(MainLoop, CharacterKeysMoveTheCursorUpToColumn255) {
  const int code = Run({
      {[&] {
         for (int i = 0; i < 300; ++i) {
           host.Type({kLetterA.make});
           host.Type({static_cast<std::uint8_t>(kLetterA.make | 0x80)});
           host.Tick(kPassTicks + 1);
         }
         EXPECT_EQ(ReportLength(), 0);  // nothing typed into it
         EXPECT_NE(host.RowText(24).find("[0:255]"), std::string::npos) << host.ScreenUtf8();
       },
       kEscape},
  });
  EXPECT_EQ(code, 0);
}

// The window and the progress line as the main procedure feeds them, plus a user who
// presses Escape (taken by a pass into CurrentKey) at the report of one solution.
class EscapeAtSolution final : public SearchOutput {
 public:
  explicit EscapeAtSolution(std::int32_t solution) : solution_(solution) {}
  void AppendText(const ShortString& text) override {
    SolutionsWindow->AppendText(text);
    if (SolutionCount == solution_ && !pressed_) {
      pressed_ = true;
      CurrentKey = KeyEscape;
    }
  }
  void SetText(const ShortString& text) override { ProgressLine->SetText(text); }

 private:
  std::int32_t solution_;
  bool pressed_ = false;
};

// After a resume the main loop forgets the Return, and also the Escape that pauses the
// search again: that one pauses, and only an Escape pressed while paused ends.
TEST_F(MainLoop, AnEscapeAfterAResumePausesAgain) {
  EscapeAtSolution user(10);
  const int code = Run({
      {[&] {
         ExpectJustPaused();
         SetSearchOutput(&user);
       },
       kReturn},
      {[&] {
         EXPECT_EQ(SolutionCount, 10);
         EXPECT_NE(Progress, -1);
         EXPECT_EQ(CurrentKey.load(), 0);
         EXPECT_EQ(ProgressText(), Text(PausedText(ProgressPercent(Progress))));
       },
       kReturn},
      {ExpectFinished, kEscape},
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

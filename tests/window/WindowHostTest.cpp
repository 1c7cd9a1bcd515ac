// The window host through SDL itself: its offscreen video driver stands in for the
// desktop, and real SDL events pushed into SDL's queue stand in for the user. Each test
// runs in a process of its own; those that end the program fork first.

#include <SDL2/SDL.h>
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/clock/SignalClock.h"
#include "hosts/vga/PsfFont.h"
#include "hosts/vga/TextRenderer.h"
#include "hosts/window/FontFile.h"
#include "hosts/window/PngFile.h"
#include "hosts/window/Screenshot.h"
#include "hosts/window/WindowHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// What the program's handlers saw: written in interrupt context, read by the test.
std::array<std::atomic<std::uint8_t>, 256> scanCodes;
std::atomic<int> scanCount{0};
struct MouseSeen {
  std::atomic<int> count{0};
  std::atomic<std::uint16_t> buttons{0}, x{0}, y{0};
};
MouseSeen mouse;

void KeyboardHandler() {
  const std::uint8_t scan = pc::InPort(pc::port::kKeyboardData);
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  const int n = scanCount.load();
  if (n < 256) scanCodes[static_cast<std::size_t>(n)].store(scan);
  scanCount.store(n + 1);
  if (scan == 0xE1) pc::EndProgram(0);  // the Pause key
}

void MouseEvent(std::uint16_t, std::uint16_t buttons, std::uint16_t x, std::uint16_t y) {
  mouse.buttons.store(buttons);
  mouse.x.store(x);
  mouse.y.store(y);
  mouse.count.fetch_add(1);
}

Bytes Scanned() {
  Bytes b;
  for (int i = 0; i < std::min(scanCount.load(), 256); ++i)
    b.push_back(scanCodes[static_cast<std::size_t>(i)].load());
  return b;
}

// Halts (as the program does) until `done` or the time is up.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds timeout = 3000ms) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    pc::WaitForInterrupt();
  }
  return true;
}

void Push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  Push(e);
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  Push(e);
}

void PushMotion(int x, int y, std::uint32_t state) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.state = state;
  Push(e);
}

void PushButton(std::uint8_t button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  Push(e);
}

void Put(int column, int row, const char* text, std::uint8_t attribute) {
  for (; *text != 0; ++text, ++column) {
    const std::uint8_t cell[2] = {static_cast<std::uint8_t>(*text), attribute};
    pc::WriteVideoMemory(static_cast<std::uint16_t>((row * 80 + column) * 2), cell, 2);
  }
}

void HideCursor() {
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorStart);
  pc::OutPort(pc::port::kCrtData, pc::port::kCursorOffBit);
}

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    directory = testing::TempDir() + "/window-host-" + std::to_string(getpid());
    std::filesystem::create_directories(directory);
    ASSERT_EQ(chdir(directory.c_str()), 0);
  }
  void TearDown() override {
    // The process ends with the host still attached and the window thread asleep: no
    // interrupt may reach the host while the statics are being destroyed.
    pc::signal_clock::BlockClockSignals(nullptr);
    std::filesystem::remove_all(directory);
  }

  void Start(pc::WindowSettings settings = {}) {
    std::string error;
    ASSERT_TRUE(host.Start(settings, error)) << error;
    pc::SetVector(pc::kKeyboardVector, KeyboardHandler);
    ASSERT_NE(pc::MouseReset(), 0);
    pc::MouseSetHorizontalRange(0, 639);
    pc::MouseSetVerticalRange(0, 199);
    pc::MouseSetEventProcedure(0x7F, MouseEvent);
  }

  // Runs `body` in a child process (it ends the program) and gives its exit code.
  template <typename F>
  int InChild(F body) {
    const pid_t child = fork();
    if (child == 0) {
      body();
      _exit(99);  // the program should have ended before this
    }
    int status = 0;
    const auto end = Clock::now() + 10s;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
      }
      usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string directory;
  static pc::WindowHost host;
};

pc::WindowHost WindowHostTest::host;

TEST_F(WindowHostTest, PhysicalKeysArriveAsTheirScanCodes) {
  Start();
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_A, true, true);
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_LSHIFT, false);
  PushKey(SDL_SCANCODE_UP, true);
  PushKey(SDL_SCANCODE_UP, false);
  // The host's own: full screen and back, neither Return nor F12 reaches the PC.
  PushKey(SDL_SCANCODE_LALT, true);
  PushKey(SDL_SCANCODE_RETURN, true);
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_RETURN, true);
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_LALT, false);
  const Bytes expected = {0x2A, 0x1E, 0x1E, 0x9E, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0x38, 0xB8};
  EXPECT_TRUE(WaitFor([&] { return scanCount.load() >= static_cast<int>(expected.size()); }));
  WaitFor([] { return false; }, 100ms);  // nothing more comes
  EXPECT_EQ(Scanned(), expected);
}

TEST_F(WindowHostTest, CharactersModeTypesGermanStrokes) {
  pc::WindowSettings settings;
  settings.characterKeys = true;
  Start(settings);
  PushKey(SDL_SCANCODE_Z, true);  // its character comes as text, not as a key
  PushText("Zä");
  PushKey(SDL_SCANCODE_Z, false);
  PushKey(SDL_SCANCODE_DOWN, true);
  const Bytes expected = {0x2A, 0x15, 0x95, 0xAA, 0x28, 0xA8, 0xE0, 0x50, 0xE0, 0xD0};
  EXPECT_TRUE(WaitFor([&] { return scanCount.load() >= static_cast<int>(expected.size()); }));
  WaitFor([] { return false; }, 100ms);
  EXPECT_EQ(Scanned(), expected);
}

// In characters mode the keys that type nothing are played as themselves: each key's
// press and its release, once, in the order pressed.
TEST_F(WindowHostTest, CharactersModePlaysTheKeysThatTypeNothing) {
  pc::WindowSettings settings;
  settings.characterKeys = true;
  Start(settings);
  struct Case {
    SDL_Scancode key;
    Bytes bytes;
  };
  const Case cases[] = {
      {SDL_SCANCODE_PAGEUP, {0xE0, 0x49, 0xE0, 0xC9}},   {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51, 0xE0, 0xD1}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47, 0xE0, 0xC7}},     {SDL_SCANCODE_END, {0xE0, 0x4F, 0xE0, 0xCF}},
      {SDL_SCANCODE_UP, {0xE0, 0x48, 0xE0, 0xC8}},       {SDL_SCANCODE_DOWN, {0xE0, 0x50, 0xE0, 0xD0}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B, 0xE0, 0xCB}},     {SDL_SCANCODE_RIGHT, {0xE0, 0x4D, 0xE0, 0xCD}},
      {SDL_SCANCODE_INSERT, {0xE0, 0x52, 0xE0, 0xD2}},   {SDL_SCANCODE_DELETE, {0xE0, 0x53, 0xE0, 0xD3}},
      {SDL_SCANCODE_ESCAPE, {0x01, 0x81}},               {SDL_SCANCODE_RETURN, {0x1C, 0x9C}},
      {SDL_SCANCODE_KP_ENTER, {0x1C, 0x9C}},             {SDL_SCANCODE_BACKSPACE, {0x0E, 0x8E}},
      {SDL_SCANCODE_TAB, {0x0F, 0x8F}},
  };
  Bytes expected;
  for (const Case& c : cases) {
    PushKey(c.key, true);
    PushKey(c.key, false);
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
  }
  EXPECT_TRUE(WaitFor([&] { return scanCount.load() >= static_cast<int>(expected.size()); }));
  WaitFor([] { return false; }, 100ms);
  EXPECT_EQ(Scanned(), expected);
}

// Ctrl+C is the Pause key with either Ctrl key, in either mode: the program ends.
TEST_F(WindowHostTest, CtrlCWithEitherCtrlKeyPlaysPause) {
  for (const bool characters : {false, true}) {
    for (const SDL_Scancode ctrl : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL}) {
      const int code = InChild([&] {
        pc::WindowSettings settings;
        settings.characterKeys = characters;
        Start(settings);
        PushKey(ctrl, true);
        PushKey(SDL_SCANCODE_C, true);
        WaitFor([] { return false; }, 5000ms);
      });
      EXPECT_EQ(code, 0) << (characters ? "characters" : "physical") << " mode, Ctrl "
                         << (ctrl == SDL_SCANCODE_LCTRL ? "left" : "right");
    }
  }
}

// The window loses the keyboard with keys held: every one of them is let go on the PC
// (SDL says nothing of keys released elsewhere), and none comes up twice.
TEST_F(WindowHostTest, LosingTheFocusReleasesEveryHeldKey) {
  Start();
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_RCTRL, true);
  PushKey(SDL_SCANCODE_B, true);
  PushKey(SDL_SCANCODE_B, false);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(e);
  PushKey(SDL_SCANCODE_A, false);  // the release arriving late changes nothing
  const Bytes expected = {0x2A, 0x1E, 0xE0, 0x1D, 0x30, 0xB0,  // down, and B typed
                          0x9E, 0xAA, 0xE0, 0x9D};              // A, left Shift, right Ctrl up
  EXPECT_TRUE(WaitFor([&] { return scanCount.load() >= static_cast<int>(expected.size()); }));
  WaitFor([] { return false; }, 100ms);
  EXPECT_EQ(Scanned(), expected);
}

TEST_F(WindowHostTest, TheMouseIsTheDriversMouse) {
  Start();
  PushMotion(100, 50, 0);  // the driver starts at the centre, (320, 100)
  EXPECT_TRUE(WaitFor([] { return mouse.x.load() == 88 && mouse.y.load() == 25; }));
  PushButton(SDL_BUTTON_LEFT, true, 9, 16);
  EXPECT_TRUE(WaitFor([] { return mouse.buttons.load() == 1 && mouse.x.load() == 8; }))
      << mouse.buttons.load() << " " << mouse.x.load() << "," << mouse.y.load();
  EXPECT_EQ(mouse.y.load(), 8);
  PushButton(SDL_BUTTON_RIGHT, true, 9, 16);
  EXPECT_TRUE(WaitFor([] { return mouse.buttons.load() == 3; }));
  PushButton(SDL_BUTTON_LEFT, false, 9, 16);
  EXPECT_TRUE(WaitFor([] { return mouse.buttons.load() == 2; }));
  PushButton(SDL_BUTTON_MIDDLE, true, 9, 16);
  EXPECT_TRUE(WaitFor([] { return mouse.buttons.load() == 6; })) << mouse.buttons.load();
  // Dragged out of the window: clamped to the screen's edge.
  PushMotion(-40, 900, SDL_BUTTON_RMASK | SDL_BUTTON_MMASK);
  EXPECT_TRUE(WaitFor([] { return mouse.x.load() == 0 && mouse.y.load() == 199; }));
  EXPECT_EQ(mouse.buttons.load(), 6);
}

// A wheel notch scrolls as three strokes of a cursor key do; two notches at once are six,
// and a flipped wheel (natural scrolling) is read the way its user means it.
TEST_F(WindowHostTest, TheWheelPlaysTheCursorKeys) {
  Start();
  const auto wheel = [](int y, std::uint32_t direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    Push(e);
  };
  wheel(1, SDL_MOUSEWHEEL_NORMAL);
  wheel(-2, SDL_MOUSEWHEEL_NORMAL);
  wheel(-1, SDL_MOUSEWHEEL_FLIPPED);
  Bytes expected;
  const auto strokes = [&](std::uint8_t make, int count) {
    for (int i = 0; i < count; ++i)
      expected.insert(expected.end(), {0xE0, make, 0xE0, static_cast<std::uint8_t>(make | 0x80)});
  };
  strokes(0x48, 3);  // Up
  strokes(0x50, 6);  // Down
  strokes(0x48, 3);
  EXPECT_TRUE(WaitFor([&] { return scanCount.load() >= static_cast<int>(expected.size()); }));
  WaitFor([] { return false; }, 100ms);
  EXPECT_EQ(Scanned(), expected);
}

TEST_F(WindowHostTest, FramesFollowTheScreenAndStopWhenItIsStill) {
  Start();
  HideCursor();
  Put(0, 0, "FRAME", 0x1F);
  pc::DisplaySnapshot snapshot{};
  pc::TakeDisplaySnapshot(snapshot);
  EXPECT_TRUE(
      WaitFor([&] { return pc::WindowHost::PresentedGeneration() == snapshot.generation; }));
  // Still: no frames at all (nothing blinks, the cursor is off).
  const std::uint64_t before = pc::WindowHost::FramesPresented();
  WaitFor([] { return false; }, 600ms);
  EXPECT_EQ(pc::WindowHost::FramesPresented(), before);
  // A blinking cell: a frame per blink phase, about four a second.
  Put(10, 10, "B", 0x8F);
  WaitFor([] { return false; }, 1000ms);
  const std::uint64_t blinking = pc::WindowHost::FramesPresented() - before;
  EXPECT_GE(blinking, 3u);
  EXPECT_LE(blinking, 8u);
}

TEST_F(WindowHostTest, LedsShowInTheTitle) {
  Start();
  EXPECT_EQ(pc::WindowHost::Title(), "damen – 8-Damen-Problem");
  pc::OutPort(pc::port::kKeyboardData, 0xED);
  pc::OutPort(pc::port::kKeyboardData, 0x06);
  EXPECT_TRUE(
      WaitFor([] { return pc::WindowHost::Title() == "damen – 8-Damen-Problem · Num · Feststell"; }))
      << pc::WindowHost::Title();
  pc::OutPort(pc::port::kKeyboardData, 0xED);
  pc::OutPort(pc::port::kKeyboardData, 0x01);
  EXPECT_TRUE(WaitFor([] { return pc::WindowHost::Title() == "damen – 8-Damen-Problem · Rollen"; }))
      << pc::WindowHost::Title();
}

// Ctrl+F12 writes the screen as it is shown; the PNG's pixels are the renderer's for the
// video memory it names, and that is the memory the program wrote.
TEST_F(WindowHostTest, TheScreenshotKeyWritesTheScreen) {
  Start();
  Put(0, 0, "Screenshot \xC4\xC4\xC4 \x01", 0x1E);
  Put(0, 1, "blink", 0x8C);
  PushKey(SDL_SCANCODE_LCTRL, true);
  PushKey(SDL_SCANCODE_F12, true);
  PushKey(SDL_SCANCODE_F12, false);
  PushKey(SDL_SCANCODE_LCTRL, false);
  std::string file;
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      if (entry.path().extension() == ".png") file = entry.path();
    }
    return !file.empty();
  }));
  ASSERT_FALSE(file.empty());
  WaitFor([] { return false; }, 200ms);
  EXPECT_EQ(Scanned(), (Bytes{0x1D, 0x9D}));  // Ctrl only
  pc::window::Image image;
  std::string error;
  ASSERT_TRUE(pc::window::ReadPng(file, image, error)) << error;
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  ASSERT_EQ(image.texts.size(), 1u);
  std::uint8_t cells[4000];
  pc::vga::TextState state;
  ASSERT_TRUE(pc::window::DecodeScreenText(image.texts[0].second, cells, state));
  std::uint8_t memory[4000];
  pc::ReadVideoMemory(0, memory, sizeof memory);
  EXPECT_TRUE(std::equal(cells, cells + 4000, memory));
  const auto font = pc::window::LoadPsfFont(pc::window::kDefaultFontPath, error);
  ASSERT_TRUE(font);
  auto pixels = std::make_unique<pc::vga::Pixels>();
  pc::vga::RenderScreen(cells, state, *font, *pixels);
  const auto differ = std::mismatch(pixels->begin(), pixels->end(), image.pixels.begin());
  EXPECT_EQ(differ.first, pixels->end())
      << "first differing pixel at " << (differ.first - pixels->begin()) << " cursor "
      << state.cursorVisible << " " << state.cursorOffset;
}

// Ctrl+F12 never replaces a screenshot taken in the same second (or anything else of
// that name): the next number is taken.
TEST_F(WindowHostTest, TheScreenshotKeyKeepsEarlierScreenshotsOfTheSameSecond) {
  Start();
  // The names of this second and the next few, taken already.
  std::vector<std::string> planted;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 3; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "damen-%Y%m%d-%H%M%S.png", &local);
    std::ofstream(name) << "earlier";
    planted.push_back(name);
  }
  PushKey(SDL_SCANCODE_LCTRL, true);
  PushKey(SDL_SCANCODE_F12, true);
  PushKey(SDL_SCANCODE_F12, false);
  PushKey(SDL_SCANCODE_LCTRL, false);
  std::string written;
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename();
      if (entry.path().extension() == ".png" &&
          std::find(planted.begin(), planted.end(), name) == planted.end()) {
        written = name;
      }
    }
    return !written.empty();
  }));
  EXPECT_NE(written.find("-2.png"), std::string::npos) << written;
  for (const std::string& name : planted) {
    std::ifstream in(name);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier") << name;
  }
}

TEST_F(WindowHostTest, ClosingTheWindowEndsThroughThePauseKey) {
  for (const std::uint32_t how : {std::uint32_t{SDL_QUIT}, std::uint32_t{SDL_WINDOWEVENT}}) {
    const int code = InChild([&] {
      Start();
      SDL_Event e{};
      e.type = how;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      Push(e);
      WaitFor([] { return false; }, 5000ms);
    });
    EXPECT_EQ(code, 0) << "event " << how;
  }
}

TEST_F(WindowHostTest, TheScreenshotAfterTheFinishEndsTheProgram) {
  const std::string file = directory + "/done.png";
  const int code = InChild([&] {
    pc::WindowSettings settings;
    settings.screenshotPath = file;
    settings.finished = [](const pc::DisplaySnapshot& s) { return s.cells[0] == '!'; };
    Start(settings);
    Put(0, 0, "working", 0x07);
    WaitFor([] { return false; }, 500ms);
    Put(0, 0, "!", 0x07);
    WaitFor([] { return false; }, 5000ms);
  });
  EXPECT_EQ(code, 0);
  pc::window::Image image;
  std::string error;
  ASSERT_TRUE(pc::window::ReadPng(file, image, error)) << error;
  std::uint8_t cells[4000];
  pc::vga::TextState state;
  ASSERT_TRUE(pc::window::DecodeScreenText(image.texts.at(0).second, cells, state));
  EXPECT_EQ(std::string(cells, cells + 14), "!\x07o\x07r\x07k\x07i\x07n\x07g\x07");
}

TEST_F(WindowHostTest, AScreenshotThatCannotBeWrittenEndsWithCodeOne) {
  const int code = InChild([&] {
    pc::WindowSettings settings;
    settings.screenshotPath = "/nonexistent/dir/done.png";
    settings.finished = [](const pc::DisplaySnapshot&) { return true; };
    Start(settings);
    WaitFor([] { return false; }, 5000ms);
  });
  EXPECT_EQ(code, 1);
}

TEST_F(WindowHostTest, AMissingFontIsRefusedBeforeAnythingStarts) {
  pc::WindowSettings settings;
  settings.fontPath = "/nonexistent/font.psf.gz";
  std::string error;
  EXPECT_FALSE(host.Start(settings, error));
  EXPECT_EQ(error, "Schrift '/nonexistent/font.psf.gz': No such file or directory");
  EXPECT_EQ(pc::CurrentHost(), nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace

// A small program on the terminal host, for the process tests.
//
//   host_demo          shows a recognisable screen, echoes scan codes (row 2) and mouse
//                      events (row 3), counts make and break codes (row 8, "makes <hex>
//                      breaks <hex>"); the Q key or the Pause key ends it with code 0.
//   host_demo timer    programs the timer to divisor 256, counts ticks for a second,
//                      puts the divisor back and prints "ticks <n> rate <hz>".
//   host_demo crash    shows the screen, then dies of SIGSEGV.
//   host_demo error    shows the screen, then stops with run-time error 7.
//   host_demo flood    as the plain screen, then repaints every cell in a new colour on
//                      every tick, so that output backs up when nobody reads it.
//   host_demo ticks    as the plain screen, with the timer at divisor 4096 (about 291 Hz)
//                      and the ticks counted so far on row 4 ("ticks <hex>").
//   host_demo heap     as the plain screen ("heap" on row 4), the foreground allocating
//                      and freeing without pause; an exit procedure frees a block, so the
//                      Pause key frees memory inside the keyboard interrupt.
//   host_demo late     as the plain screen, but drawn and with its keyboard handler in
//                      place only after 0.3 s of halting, as a program with a long start.
//   host_demo idle     the timer at divisor 256 and a "pass" on every 101st tick, the
//                      foreground halted; each pass shows, and the hint (SetShowHorizon)
//                      says so. Row 15: the passes, their lateness against their due
//                      times, and the tick of the last. A key's make code is taken by
//                      the next pass; row 17: how long after its arrival; row 18: the
//                      ticks counted and the ticks due by real time, after the key (all
//                      in decimal). "idle nohint": the same without the hint.
//   host_demo nest     the timer at divisor 256; every 50th tick the handler enables
//                      interrupts and spins until the next tick has nested in it (or
//                      50 ms have passed). The foreground runs and halts by turns.
//                      Row 4: "nest <nested> <missed> <deepest>" (decimal).
//
// With HOST_DEMO_LOG set to a file name, every scan code ("K 2A") and mouse event
// ("M 0010 0008 1": x, y, buttons) is also written there, a line each, for tests that
// cannot read the screen (a terminal emulator's window); first of all the milliseconds
// the host took to start ("S 0012"), its wait for the terminal's answers included.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "hosts/terminal/TerminalHost.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"

namespace {

pc::TerminalHost host;

void Put(int column, int row, const char* text, std::uint8_t attribute) {
  for (; *text != 0 && column < 80; ++text, ++column) {
    const std::uint8_t cell[2] = {static_cast<std::uint8_t>(*text), attribute};
    pc::WriteVideoMemory(static_cast<std::uint16_t>((row * 80 + column) * 2), cell, 2);
  }
}

void PutHex(int column, int row, unsigned value, int digits, std::uint8_t attribute) {
  char text[9] = {};
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 15];
  Put(column, row, text, attribute);
}

int logFile = -1;

// One line to the log: a letter, then hex numbers of the given digits. write() only: this
// runs in the keyboard interrupt and the mouse event procedure.
void Log(char kind, std::initializer_list<std::pair<unsigned, int>> numbers) {
  if (logFile < 0) return;
  char line[32];
  int n = 0;
  line[n++] = kind;
  for (const auto& [value, digits] : numbers) {
    line[n++] = ' ';
    for (int i = digits - 1; i >= 0; --i) line[n++] = "0123456789ABCDEF"[(value >> (4 * i)) & 15];
  }
  line[n++] = '\n';
  if (write(logFile, line, static_cast<std::size_t>(n)) < 0) logFile = -1;
}

int scanColumn = 6;
bool idleHint = true;
unsigned makes = 0;
unsigned breaks = 0;

void KeyboardHandler() {
  const std::uint8_t scan = pc::InPort(pc::port::kKeyboardData);
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  Log('K', {{scan, 2}});
  if (scanColumn > 76) scanColumn = 6;
  PutHex(scanColumn, 2, scan, 2, 0x0E);
  scanColumn += 3;
  if (scan != 0xE0 && scan != 0xE1) ++(scan < 0x80 ? makes : breaks);
  Put(0, 8, "makes", 0x07);
  PutHex(6, 8, makes, 4, 0x07);
  Put(11, 8, "breaks", 0x07);
  PutHex(18, 8, breaks, 4, 0x07);
  if (scan == 0x10 || scan == 0xE1) pc::EndProgram(0);  // Q, or the Pause key
}

void MouseEvent(std::uint16_t, std::uint16_t buttons, std::uint16_t x, std::uint16_t y) {
  Log('M', {{x, 4}, {y, 4}, {buttons, 1}});
  Put(0, 3, "mouse", 0x07);
  PutHex(6, 3, x, 4, 0x07);
  PutHex(11, 3, y, 4, 0x07);
  PutHex(16, 3, buttons, 1, 0x07);
}

volatile std::uint32_t ticks = 0;

void TimerHandler() {
  ticks = ticks + 1;
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

void SetDivisor(std::uint16_t divisor) {
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, static_cast<std::uint8_t>(divisor & 0xFF));
  pc::OutPort(pc::port::kTimerChannel0, static_cast<std::uint8_t>(divisor >> 8));
}

int RunTimer() {
  host.Start();
  pc::SetVector(pc::kTimerVector, TimerHandler);
  SetDivisor(256);
  const auto start = std::chrono::steady_clock::now();
  const std::uint32_t first = ticks;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) pc::WaitForInterrupt();
  const std::uint32_t counted = ticks - first;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetDivisor(0);
  std::printf("ticks %u seconds %.4f rate %.4f\n", counted, seconds, pc::TimerRate());
  std::fflush(stdout);
  return 0;
}

void DrawScreen() {
  std::uint8_t blank[pc::kVideoBytes];
  for (int i = 0; i < pc::kVideoBytes; i += 2) {
    blank[i] = ' ';
    blank[i + 1] = 0x17;
  }
  pc::WriteVideoMemory(0, blank, sizeof blank);
  Put(0, 0, "HOST DEMO", 0x1F);
  Put(0, 2, "keys:", 0x07);
  // A box, and every character code on rows 10 to 13.
  Put(20, 5, "\xC9\xCD\xCD\xCD\xCD\xBB", 0x1E);
  Put(20, 6, "\xBA\x01\x02\x03\x04\xBA", 0x1E);
  Put(20, 7, "\xC8\xCD\xCD\xCD\xCD\xBC", 0x1E);
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t cell[2] = {static_cast<std::uint8_t>(code), 0x70};
    pc::WriteVideoMemory(static_cast<std::uint16_t>(((10 + code / 64) * 80 + code % 64) * 2), cell,
                         2);
  }
  // The cursor on at column 10 of row 5.
  const std::uint16_t at = 5 * 80 + 10;
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorStart);
  pc::OutPort(pc::port::kCrtData, 0x06);
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorHigh);
  pc::OutPort(pc::port::kCrtData, static_cast<std::uint8_t>(at >> 8));
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorLow);
  pc::OutPort(pc::port::kCrtData, static_cast<std::uint8_t>(at & 0xFF));
}

enum class Ending { OnKey, Crash, Error, Flood, Ticks, Heap, Idle, Nest, Late };

// As large as the keyboard table, which the real program frees there.
constexpr std::size_t kExitBlock = 2048;
void* exitBlock = nullptr;
pc::ExitProcedure savedExitProcedure = nullptr;

void FreeOnExit() {
  pc::FreeMem(exitBlock, kExitBlock);
  pc::SetExitProcedure(savedExitProcedure);
}

[[noreturn]] void AllocateForever() {
  exitBlock = pc::GetMem(kExitBlock);
  savedExitProcedure = pc::GetExitProcedure();
  pc::SetExitProcedure(FreeOnExit);
  Put(0, 4, "heap", 0x07);
  void* blocks[16] = {};
  for (unsigned i = 0;; ++i) {
    const std::size_t slot = i % 16;
    const std::size_t size = 1100 + (i * 37) % 3000;  // past the per-thread caches
    pc::FreeMem(blocks[slot], 0);
    blocks[slot] = pc::GetMem(size);
  }
}

// ---- idle: the lazy clock seen from the program's side

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void PutDecimal(int column, int row, std::int64_t value, std::uint8_t attribute) {
  char text[21] = {};
  int at = 20;
  do {
    text[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > 0);
  Put(column, row, text + at, attribute);
  Put(column + 20 - at, row, " ", attribute);
}

std::int64_t idleStartNs = 0;
double idleRate = 0;
std::atomic<std::uint32_t> idleTicks{0};
std::atomic<std::int64_t> keyArrivedNs{0};  // 0: no key waiting for a pass
std::atomic<std::uint32_t> keysTaken{0};
std::int64_t passLateMaxNs = 0;
std::int64_t passLateSumNs = 0;
std::uint32_t passes = 0;

void IdleKeyboard() {
  const std::uint8_t scan = pc::InPort(pc::port::kKeyboardData);
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  if (scan == 0x10) pc::EndProgram(0);  // Q
  if (scan < 0x80) keyArrivedNs.store(NowNs());
}

void IdleTimer() {
  const std::uint32_t n = idleTicks.fetch_add(1) + 1;
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  if (n % 101 != 0) return;
  const std::int64_t now = NowNs();
  const auto due = idleStartNs + static_cast<std::int64_t>(static_cast<double>(n) / idleRate * 1e9);
  const std::int64_t late = now > due ? now - due : 0;
  passLateMaxNs = late > passLateMaxNs ? late : passLateMaxNs;
  passLateSumNs += late;
  ++passes;
  // Passes, mean and worst lateness in microseconds; the label last, so that a screen
  // showing it shows the numbers too.
  PutDecimal(28, 15, passLateSumNs / passes / 1000, 0x07);
  PutDecimal(49, 15, passLateMaxNs / 1000, 0x07);
  PutDecimal(63, 15, n, 0x07);
  PutDecimal(7, 15, passes, 0x07);
  Put(0, 15, "passes", 0x07);
  const std::int64_t arrived = keyArrivedNs.exchange(0);
  if (arrived != 0) {
    // Row 7: keys taken, this one's wait for its pass in microseconds, the ticks
    // counted and the ticks real time says are due, both at the key's arrival.
    const std::uint32_t taken = keysTaken.load() + 1;
    PutDecimal(28, 17, (now - arrived) / 1000, 0x07);
    PutDecimal(7, 17, taken, 0x07);
    Put(0, 17, "key", 0x07);
    keysTaken.store(taken);
  }
}

// Every pass writes the screen: the next one is what shows.
std::uint32_t IdleTicksUntilShown() {
  return 101 - idleTicks.load() % 101;
}

[[noreturn]] void RunIdle(bool hint) {
  pc::SetVector(pc::kKeyboardVector, IdleKeyboard);
  pc::SetVector(pc::kTimerVector, IdleTimer);
  if (hint) pc::SetShowHorizon(IdleTicksUntilShown);
  SetDivisor(256);
  idleStartNs = NowNs();
  idleRate = pc::TimerRate();
  Put(0, 4, "idle", 0x07);
  std::uint32_t shownKeys = 0;
  for (;;) {
    pc::WaitForInterrupt();
    // Right after a key the owed ticks have all been delivered: the count against the
    // time now, in millionths of the rate.
    const std::uint32_t taken = keysTaken.load();
    if (taken != shownKeys) {
      shownKeys = taken;
      const double due = static_cast<double>(NowNs() - idleStartNs) * 1e-9 * idleRate;
      PutDecimal(7, 18, idleTicks.load(), 0x07);
      PutDecimal(28, 18, static_cast<std::int64_t>(due), 0x07);
      Put(0, 18, "count", 0x07);
    }
  }
}

// ---- nest: a tick into a handler that enabled interrupts

std::atomic<std::uint32_t> nestTicks{0};
std::atomic<int> nestDepth{0};
std::atomic<int> nestDeepest{0};
std::atomic<std::uint32_t> nested{0};
std::atomic<std::uint32_t> missed{0};

void NestTimer() {
  const int depth = nestDepth.fetch_add(1) + 1;
  if (depth > nestDeepest.load()) nestDeepest.store(depth);
  const std::uint32_t n = nestTicks.fetch_add(1) + 1;
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  if (depth == 1 && n % 50 == 0) {
    pc::EnableInterrupts();
    const std::int64_t until = NowNs() + 50'000'000;
    while (nestTicks.load() == n && NowNs() < until) {
    }
    (nestTicks.load() != n ? nested : missed).fetch_add(1);
  }
  nestDepth.fetch_sub(1);
}

[[noreturn]] void RunNest() {
  pc::SetVector(pc::kKeyboardVector, IdleKeyboard);
  pc::SetVector(pc::kTimerVector, NestTimer);
  SetDivisor(256);
  for (std::uint32_t round = 0;; ++round) {
    // 30 ms of the foreground running, then 30 ms halted.
    const std::int64_t until = NowNs() + 30'000'000;
    if (round % 2 == 0) {
      while (NowNs() < until) {
      }
    } else {
      while (NowNs() < until) pc::WaitForInterrupt();
    }
    PutDecimal(5, 4, nested.load(), 0x07);
    PutDecimal(15, 4, missed.load(), 0x07);
    PutDecimal(25, 4, nestDeepest.load(), 0x07);
    Put(0, 4, "nest", 0x07);
  }
}

int RunScreen(Ending ending) {
  pc::TerminalSettings settings;
  settings.name = "host_demo";
  const auto starting = std::chrono::steady_clock::now();
  const bool terminal = host.Start(settings);
  const auto took = std::chrono::steady_clock::now() - starting;
  Log('S', {{static_cast<unsigned>(took / std::chrono::milliseconds(1)), 4}});
  if (!terminal) {
    static constexpr std::uint8_t kLine[] = "no terminal\r\n";
    host.WriteStandardOutput(kLine, sizeof kLine - 1);
    return 0;
  }
  if (ending == Ending::Late) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
      pc::WaitForInterrupt();
    }
  }
  DrawScreen();
  pc::SetVector(pc::kKeyboardVector, KeyboardHandler);
  if (pc::MouseReset() != 0) {
    pc::MouseSetHorizontalRange(0, 639);
    pc::MouseSetVerticalRange(0, 199);
    pc::MouseSetEventProcedure(0x1F, MouseEvent);
  }
  if (ending == Ending::Flood) {
    std::uint8_t screen[pc::kVideoBytes];
    for (std::uint8_t round = 0;; ++round) {
      for (int i = 0; i < pc::kVideoBytes; i += 2) {
        screen[i] = static_cast<std::uint8_t>('A' + (i / 2 + round) % 26);
        screen[i + 1] = static_cast<std::uint8_t>(i / 2 * 7 + round);
      }
      pc::WriteVideoMemory(0, screen, sizeof screen);
      pc::WaitForInterrupt();
    }
  }
  if (ending == Ending::Ticks) {
    pc::SetVector(pc::kTimerVector, TimerHandler);
    SetDivisor(4096);
    for (;;) {
      Put(0, 4, "ticks", 0x07);
      PutHex(6, 4, ticks, 8, 0x07);
      pc::WaitForInterrupt();
    }
  }
  if (ending == Ending::Heap) AllocateForever();
  if (ending == Ending::Idle) RunIdle(idleHint);
  if (ending == Ending::Nest) RunNest();
  if (ending != Ending::OnKey && ending != Ending::Late) {
    pc::WaitForInterrupt();
    if (ending == Ending::Crash) std::raise(SIGSEGV);
    pc::RunError(7, "run-time error 7");
  }
  for (;;) pc::WaitForInterrupt();
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "screen";
  if (const char* log = std::getenv("HOST_DEMO_LOG"); log != nullptr) {
    logFile = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (std::strcmp(mode, "timer") == 0) return RunTimer();
  if (std::strcmp(mode, "crash") == 0) return RunScreen(Ending::Crash);
  if (std::strcmp(mode, "error") == 0) return RunScreen(Ending::Error);
  if (std::strcmp(mode, "flood") == 0) return RunScreen(Ending::Flood);
  if (std::strcmp(mode, "ticks") == 0) return RunScreen(Ending::Ticks);
  if (std::strcmp(mode, "heap") == 0) return RunScreen(Ending::Heap);
  if (std::strcmp(mode, "idle") == 0) {
    idleHint = !(argc > 2 && std::strcmp(argv[2], "nohint") == 0);
    return RunScreen(Ending::Idle);
  }
  if (std::strcmp(mode, "nest") == 0) return RunScreen(Ending::Nest);
  if (std::strcmp(mode, "late") == 0) return RunScreen(Ending::Late);
  return RunScreen(Ending::OnKey);
}

// What the sped-up timer costs while the foreground is halted: the host runs without a
// terminal, the timer is programmed to divisor 256 (4,660.87 ticks a second), a timer
// handler counts a "pass" every 101 ticks, and the main thread only waits for
// interrupts. Prints passes per second (46.1 expected) and the process's CPU share.
//
//   terminal_idle_cpu [seconds]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "hosts/terminal/TerminalHost.h"
#include "platform/Pc.h"

namespace {

volatile std::uint32_t ticks = 0;
volatile std::uint32_t passes = 0;

void TimerHandler() {
  ticks = ticks + 1;
  if (ticks % 101 == 0) passes = passes + 1;
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  static pc::TerminalHost host;
  host.StartWithoutTerminal();
  pc::SetVector(pc::kTimerVector, TimerHandler);
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  pc::OutPort(pc::port::kTimerChannel0, 0x01);

  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  const std::uint32_t ticksStart = ticks;
  const std::uint32_t passesStart = passes;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
         seconds) {
    pc::WaitForInterrupt();
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  const std::uint32_t tickCount = ticks - ticksStart;
  const std::uint32_t passCount = passes - passesStart;

  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  std::printf("wall %.3f s, ticks %u (%.1f per second), passes %u (%.2f per second, goal 46.1)\n",
              wall, tickCount, tickCount / wall, passCount, passCount / wall);
  std::printf("CPU %.3f s = %.2f %% of a core (goal under 0.3 %%)\n", cpu, 100.0 * cpu / wall);
  return 0;
}

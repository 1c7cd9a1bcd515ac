// Timer channel 0: the tick rate follows the divisor the program writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

// Programs timer channel 0 through its ports and checks the resulting tick rate. The mode command
// comes first, then the low and the high byte of the 16-bit divisor, and the rate changes only
// with the high byte. Results are read both from pc::TimerRate() and from the list of rates the
// host was told. The port functions take no machine argument, so each test needs a HeadlessHost
// constructed first.
void ProgramDivisor(std::uint8_t low, std::uint8_t high) {
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, low);
  pc::OutPort(pc::port::kTimerChannel0, high);
}

struct RateCase {
  const char* name;
  std::uint8_t low, high;
  double hertz;
};
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.name;
}

class TimerRateTest : public ::testing::TestWithParam<RateCase> {
 protected:
  // Built anew for each case, so TimerRates() starts empty and the count of one holds.
  pc::HeadlessHost host;
};

TEST_P(TimerRateTest, RateIsInputClockOverDivisor) {
  const RateCase& c = GetParam();
  ProgramDivisor(c.low, c.high);
  EXPECT_NEAR(pc::TimerRate(), c.hertz, 0.01);
  ASSERT_EQ(host.TimerRates().size(), 1u);  // told once, after the high byte
  EXPECT_NEAR(host.TimerRates().back(), c.hertz, 0.01);
}

// The input clock is about 1193182 Hz: bytes 0x9C, 0x2E give 0x2E9C = 11932 and so 100 Hz. A
// divisor of 0 counts as 65536, giving 18.2065 Hz.
INSTANTIATE_TEST_SUITE_P(Divisors, TimerRateTest,
                         ::testing::Values(RateCase{"Gui", 0x00, 0x01, 4660.87},
                                           RateCase{"Standard", 0x00, 0x00, 18.2065},
                                           RateCase{"Max", 0xFF, 0xFF, 18.2068},
                                           RateCase{"LowByteCounts", 0x02, 0x00, 596590.835},
                                           RateCase{"BothBytes", 0x9C, 0x2E, 100.0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TimerTest, PowerOnRateIsTheBiosRate) {
  pc::HeadlessHost host;
  EXPECT_NEAR(pc::TimerRate(), 18.2065, 0.001);
  ProgramDivisor(0x00, 0x01);
  pc::HeadlessHost fresh;  // a new machine starts at the standard rate again
  EXPECT_NEAR(pc::TimerRate(), 18.2065, 0.001);
}

TEST(TimerTest, LowByteAloneDoesNotChangeTheRate) {
  pc::HeadlessHost host;
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  EXPECT_TRUE(host.TimerRates().empty());
  EXPECT_NEAR(pc::TimerRate(), 18.2065, 0.001);
  // A new mode command restarts the low/high sequence.
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  // If the earlier low byte were still pending, this 0x00 would complete a divisor of 0 and the
  // rate would stay at 18.2065.
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  pc::OutPort(pc::port::kTimerChannel0, 0x01);
  EXPECT_NEAR(pc::TimerRate(), 4660.87, 0.01);
}

TEST(TimerTest, OtherChannelsLeaveChannelZeroAlone) {
  pc::HeadlessHost host;
  pc::OutPort(pc::port::kTimerMode, 0xB6);  // channel 2 (the speaker), low then high
  // The same bytes on channel 0 would give 4660.87 Hz, so a misrouted write would show.
  pc::OutPort(pc::port::kTimerChannel0 + 2, 0x00);
  pc::OutPort(pc::port::kTimerChannel0 + 2, 0x01);
  EXPECT_NEAR(pc::TimerRate(), 18.2065, 0.001);
  EXPECT_TRUE(host.TimerRates().empty());
}

TEST(TimerTest, DivisorReadsBackLowThenHigh) {
  pc::HeadlessHost host;
  ProgramDivisor(0x34, 0x12);
  EXPECT_EQ(pc::InPort(pc::port::kTimerChannel0), 0x34);
  EXPECT_EQ(pc::InPort(pc::port::kTimerChannel0), 0x12);
}

}  // namespace

// The exit-procedure chain, program end and the heap's failure policy.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"

namespace {

// Ends the simulated program in several ways and reads from one shared log which exit procedures
// ran, and in what order. The fixture's host is attached first, then three procedures are chained
// onto it; the end of the program reaches the test as a thrown ProgramEnded, which Ended catches
// and hands back. The heap tests read the same log the other way round: if it is empty, a failed
// allocation did not end the program.
std::vector<std::string> order;

// Three modules, each chaining its procedure in front of the one it found.
pc::ExitProcedure savedA = nullptr, savedB = nullptr, savedC = nullptr;
// Putting the saved procedure back is what keeps the chain going: the next one to run is whatever
// is installed when this one is done.
void ExitA() {
  order.push_back("A");
  pc::SetExitProcedure(savedA);
}
void ExitB() {
  order.push_back("B");
  pc::SetExitProcedure(savedB);
}
void ExitC() {
  order.push_back("C");
  pc::SetExitProcedure(savedC);
}
// The old procedure must be read before the new one is installed. In the other order `saved` would
// hold the new procedure itself, which would then put itself back each time it ran.
void Chain(pc::ExitProcedure& saved, pc::ExitProcedure procedure) {
  saved = pc::GetExitProcedure();
  pc::SetExitProcedure(procedure);
}

class RuntimeTest : public ::testing::Test {
 protected:
  // The host member is constructed before this runs and attaching it empties the chain, so savedA
  // becomes null and marks the end. C is chained last and therefore runs first.
  void SetUp() override {
    order.clear();
    Chain(savedA, &ExitA);
    Chain(savedB, &ExitB);
    Chain(savedC, &ExitC);
  }

  /// Runs `end` and returns how the program ended.
  template <class F>
  static pc::ProgramEnded Ended(F end) {
    try {
      end();
    } catch (const pc::ProgramEnded& ended) {
      return ended;
    }
    // Reached only when `end` returned normally. The failure is recorded without throwing, so the
    // caller still goes on to compare a default result.
    ADD_FAILURE() << "the program did not end";
    return {};
  }

  pc::HeadlessHost host;
};

TEST_F(RuntimeTest, EndProgramRunsTheChainNewestFirstThenExits) {
  const pc::ProgramEnded ended = Ended([] { pc::EndProgram(3); });
  EXPECT_EQ(ended.code, 3);
  EXPECT_TRUE(ended.message.empty());
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
  // ExitA ran last and put back the null it had found.
  EXPECT_EQ(pc::GetExitProcedure(), nullptr);
}

TEST_F(RuntimeTest, ProcedureThatDoesNotPutItsPredecessorBackEndsTheChain) {
  // Installed without saving ExitC, so nothing leads back to C, B and A and none of them runs.
  pc::SetExitProcedure([] { order.push_back("lone"); });
  Ended([] { pc::EndProgram(0); });
  EXPECT_EQ(order, (std::vector<std::string>{"lone"}));
}

TEST_F(RuntimeTest, ProcedureEndingTheProgramAgainDoesNotRunItselfTwice) {
  // The current procedure is cleared before it is called, so an end from inside the
  // chain continues with the rest of it.
  static pc::ExitProcedure savedD = nullptr;
  Chain(savedD, [] {
    order.push_back("D");
    // This has to come before EndProgram, which does not return: afterwards it would never run,
    // and C, B and A would be lost.
    pc::SetExitProcedure(savedD);
    pc::EndProgram(9);
  });
  const pc::ProgramEnded ended = Ended([] { pc::EndProgram(0); });
  // The code of the inner end, 9, replaces the 0 the program first ended with.
  EXPECT_EQ(ended.code, 9);
  EXPECT_EQ(order, (std::vector<std::string>{"D", "C", "B", "A"}));
}

TEST_F(RuntimeTest, EndProgramFromInsideAnInterruptHandler) {
  pc::SetVector(pc::kKeyboardVector, [] {
    (void)pc::InPort(pc::port::kKeyboardData);
    pc::EndProgram(0);  // the Pause key, before the end of interrupt
  });
  // The handler runs inside Type, so the exception leaves through that call and Ended catches it
  // as usual.
  const pc::ProgramEnded ended = Ended([this] { host.Type({0x45}); });
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(RuntimeTest, RunErrorPassesItsMessage) {
  const pc::ProgramEnded ended = Ended([] { pc::RunError(204, "Laufzeitfehler 204"); });
  EXPECT_EQ(ended.code, 204);
  EXPECT_EQ(ended.message, "Laufzeitfehler 204");
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
}

struct Block {
  std::uint8_t bytes[100];
};

TEST_F(RuntimeTest, HeapWithinTheLimitAndGivenBackMakesRoom) {
  const std::size_t before = pc::HeapInUse();
  pc::SetHeapLimit(250);
  Block* a = pc::New<Block>();
  Block* b = pc::New<Block>();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pc::HeapInUse(), before + 200);
  // Without a hook the failed request would end the program instead of yielding null.
  pc::SetHeapErrorHook([](std::size_t) { return pc::HeapFailure::ReturnNull; });
  EXPECT_EQ(pc::New<Block>(), nullptr);  // 300 > 250
  // One block back leaves 100 bytes in use, so the next makes 200 and fits under 250 again.
  pc::Dispose(a);
  Block* c = pc::New<Block>();
  EXPECT_NE(c, nullptr);
  pc::Dispose(b);
  pc::Dispose(c);
  EXPECT_EQ(pc::HeapInUse(), before);
  EXPECT_TRUE(order.empty());
}

struct PolicyCase {
  const char* name;
  pc::HeapErrorHook hook;
  bool stops;
};
void PrintTo(const PolicyCase& c, std::ostream* os) {
  *os << c.name;
}

// Global because the hooks are lambdas without captures and have no other place to leave the size.
std::size_t askedFor = 0;

class HeapPolicyTest : public RuntimeTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(HeapPolicyTest, FailedAllocationStopsOrYieldsNull) {
  const PolicyCase& c = GetParam();
  askedFor = 0;
  pc::SetHeapErrorHook(c.hook);
  pc::SetHeapLimit(0);
  // A non-null start value, so that null afterwards can only have come from GetMem.
  void* block = reinterpret_cast<void*>(1);
  bool stopped = false;
  try {
    block = pc::GetMem(64);
  } catch (const pc::ProgramEnded& ended) {
    stopped = true;
    EXPECT_EQ(ended.code, pc::kHeapOverflowCode);
    EXPECT_EQ(ended.message, "Laufzeitfehler 203: nicht genug Arbeitsspeicher");
  }
  EXPECT_EQ(stopped, c.stops);
  if (c.stops) {
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));  // the chain ran
  } else {
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(order.empty());
  }
  // With no hook installed, nothing records the size and askedFor stays 0.
  if (c.hook != nullptr) {
    EXPECT_EQ(askedFor, 64u);
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, HeapPolicyTest,
                         ::testing::Values(PolicyCase{"NoHook", nullptr, true},
                                           PolicyCase{"Stop",
                                                      [](std::size_t size) {
                                                        askedFor = size;
                                                        return pc::HeapFailure::Stop;
                                                      },
                                                      true},
                                           PolicyCase{"ReturnNull",
                                                      [](std::size_t size) {
                                                        askedFor = size;
                                                        return pc::HeapFailure::ReturnNull;
                                                      },
                                                      false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The inner scope destroys the first host with its chain, hook and zero limit still set. Had the
// limit survived, the 1000 bytes requested under the second host would be refused.
TEST(RuntimeResetTest, AttachingAHostResetsChainHookAndLimit) {
  {
    pc::HeadlessHost host;
    pc::SetExitProcedure([] {});
    pc::SetHeapErrorHook([](std::size_t) { return pc::HeapFailure::ReturnNull; });
    pc::SetHeapLimit(0);
  }
  pc::HeadlessHost host;
  EXPECT_EQ(pc::GetExitProcedure(), nullptr);
  EXPECT_EQ(pc::GetHeapErrorHook(), nullptr);
  void* block = pc::GetMem(1000);
  EXPECT_NE(block, nullptr);
  pc::FreeMem(block, 1000);
}

}  // namespace

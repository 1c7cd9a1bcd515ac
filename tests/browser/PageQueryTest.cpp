// The query read on the page's thread and the processor's at the same time: each read
// gets its own command line's options (the parser's scan state is shared).
#include "hosts/browser/PageQuery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Reader {
  std::vector<std::string> arguments;
  std::uint64_t speed;
  cli::Keys keys;
  int wrong = 0;

  bool Right(const cli::ParseResult& result) const {
    return result.action == cli::Action::Run && result.options.speed == speed &&
           result.options.keys == keys;
  }
};

TEST(ParseQuery, TwoThreadsReadingAtOnceEachGetTheirOwnOptions) {
  Reader processor{{"--speed", "max"}, cli::kMaxSpeed, cli::Keys::Physical};
  Reader page{{"--keys", "characters", "--speed", "3k"}, 3000, cli::Keys::Characters};
  ASSERT_TRUE(processor.Right(pc::browser::ParseQuery(processor.arguments)));
  ASSERT_TRUE(page.Right(pc::browser::ParseQuery(page.arguments)));
  std::atomic<int> ready{0};
  auto read = [&ready](Reader& r) {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (int i = 0; i < 50000; i++) {
      if (!r.Right(pc::browser::ParseQuery(r.arguments))) r.wrong++;
    }
  };
  std::thread other(read, std::ref(page));
  read(processor);
  other.join();
  EXPECT_EQ(processor.wrong, 0);
  EXPECT_EQ(page.wrong, 0);
}

}  // namespace

// Screenshot files are written into what the user named, whole or not at all: a regular
// file through a temporary one renamed into place, a link's target likewise, a FIFO or a
// device directly; a failure leaves what was there as it was, and nothing of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/vga/TextRenderer.h"
#include "hosts/window/OutputFile.h"
#include "hosts/window/PngFile.h"
#include "hosts/window/Screenshot.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pc::window::Image;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir() + "/output-file-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 4000; i += 2) {
      cells[i] = static_cast<std::uint8_t>('A' + i % 26);
      cells[i + 1] = 0x1E;
    }
    for (std::size_t i = 0; i < pixels->size(); ++i)
      (*pixels)[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  }
  void TearDown() override { fs::remove_all(dir); }

  bool Write(const std::string& path, std::string& error) {
    return pc::window::WriteScreenshot(path, *pixels, cells, state, error);
  }
  // Whether `path` holds this screenshot.
  bool HoldsTheShot(const std::string& path) {
    Image image;
    std::string error;
    if (!pc::window::ReadPng(path, image, error)) return false;
    return image.pixels == std::vector<std::uint32_t>(pixels->begin(), pixels->end());
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The names in `directory`.
  static std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.insert(e.path().filename());
    return names;
  }

  std::string dir;
  std::uint8_t cells[4000] = {};
  pc::vga::TextState state;
  std::unique_ptr<pc::vga::Pixels> pixels = std::make_unique<pc::vga::Pixels>();
};

// A new file, a file there already, a link to either, a long name: the picture lands
// where the name leads, links stay links, nothing else appears, FILE.part is nobody's.
TEST_F(OutputFileTest, RegularFilesAndLinksAreWrittenThroughATemporaryFile) {
  fs::create_directories(dir + "/elsewhere");
  Put(dir + "/old.png", "old picture");
  chmod((dir + "/old.png").c_str(), 0640);
  Put(dir + "/elsewhere/target.png", "old target");
  fs::create_symlink("elsewhere/target.png", dir + "/link.png");
  fs::create_symlink("elsewhere/new.png", dir + "/dangling.png");
  fs::create_symlink("link.png", dir + "/link-to-link.png");
  // Names the old way of writing used: a file and a planted link, both left alone.
  Put(dir + "/old.png.part", "not ours");
  fs::create_symlink("elsewhere/victim", dir + "/new.png.part");
  Put(dir + "/elsewhere/victim", "victim");
  const std::string longName(255, 'n');
  struct Case {
    std::string name;
    std::string lands;  // where the picture ends up
  };
  const Case cases[] = {
      {"new.png", "new.png"},
      {"old.png", "old.png"},
      {"link.png", "elsewhere/target.png"},
      {"link-to-link.png", "elsewhere/target.png"},
      {"dangling.png", "elsewhere/new.png"},
      {longName, longName},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(Write(dir + "/" + c.name, error)) << c.name << ": " << error;
    EXPECT_TRUE(HoldsTheShot(dir + "/" + c.lands)) << c.name;
    fs::remove(dir + "/elsewhere/target.png");
    Put(dir + "/elsewhere/target.png", "old target");
  }
  for (const char* link : {"link.png", "dangling.png", "link-to-link.png"}) {
    EXPECT_TRUE(fs::is_symlink(dir + "/" + link)) << link;
  }
  EXPECT_EQ(fs::status(dir + "/old.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Contents(dir + "/old.png.part"), "not ours");
  EXPECT_EQ(Contents(dir + "/elsewhere/victim"), "victim");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"elsewhere", "old.png", "old.png.part",
                                                "link.png", "dangling.png", "link-to-link.png",
                                                "new.png.part", "new.png", longName}));
  EXPECT_EQ(Names(dir + "/elsewhere"),
            (std::set<std::string>{"target.png", "new.png", "victim"}));
}

// What a FIFO's reader gets: read until the writer closes, or for at most five seconds
// (a writer that never comes, or one that replaced the FIFO). Opened here, so that the
// FIFO has its reader before anyone writes.
std::future<std::string> ReadFifo(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  return std::async(std::launch::async, [fd] {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 5s;
    bool writerCame = false;
    while (std::chrono::steady_clock::now() < end) {
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
        writerCame = true;
      } else if (n == 0 && writerCame) {
        break;
      } else {
        usleep(1000);
      }
    }
    close(fd);
    return got;
  });
}

// A FIFO is written into, not replaced: its reader gets the picture.
TEST_F(OutputFileTest, AFifoIsWrittenIntoForItsReader) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto reader = ReadFifo(fifo);
  std::string error;
  const bool written = Write(fifo, error);
  const std::string got = reader.get();
  ASSERT_TRUE(written) << error;
  Put(dir + "/read.png", got);
  EXPECT_TRUE(HoldsTheShot(dir + "/read.png"));
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Nobody reading: refused at once rather than waited on.
  auto lonely = std::async(std::launch::async, [&] {
    std::string why;
    return std::make_pair(Write(fifo, why), why);
  });
  if (lonely.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "waits for a reader";
    ReadFifo(fifo).get();  // be that reader, so the test can end
  }
  const auto [lonelyWritten, why] = lonely.get();
  EXPECT_FALSE(lonelyWritten);
  EXPECT_EQ(why, "'" + fifo + "': niemand liest aus der FIFO");
}

// A device that cannot take it all (the full device): an error, and the device stays
// what it is. The small picture fails only at the final flush, the large one inside
// libpng; neither adds a line of libpng's own. As root the rename would replace even
// /dev/full, so root gets a device node of its own in the test's directory.
TEST_F(OutputFileTest, AFullDeviceIsAnErrorAndStaysADevice) {
  std::string device = "/dev/full";
  if (geteuid() == 0) {
    device = dir + "/full";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  }
  Image small;
  small.width = 1;
  small.height = 1;
  small.pixels = {0x123456};
  testing::internal::CaptureStderr();
  std::string smallError;
  const bool smallWritten = pc::window::WritePng(device, small, smallError);
  std::string largeError;
  const bool largeWritten = Write(device, largeError);
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(smallWritten);
  EXPECT_EQ(smallError, "'" + device + "': No space left on device");
  EXPECT_FALSE(largeWritten);
  EXPECT_EQ(largeError, "'" + device + "': No space left on device");
  EXPECT_EQ(stderrText, "");
  struct stat st {};
  ASSERT_EQ(lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  if (geteuid() == 0) {
    EXPECT_EQ(Names(dir), std::set<std::string>{"full"});
  }
}

// A write that fails part way (the file size limit stands in for a full disk): the old
// file is as it was, a new one is not there, and no temporary file is left; the small
// picture fails at the final flush, the large one on the way.
TEST_F(OutputFileTest, AFailedWriteLeavesWhatWasThere) {
  Put(dir + "/old.png", "old picture");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20, 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    Image small;
    small.width = 1;
    small.height = 1;
    small.pixels = {0};
    std::string error;
    const bool failedRight =
        !Write(dir + "/old.png", error) && error == "'" + dir + "/old.png': File too large" &&
        !Write(dir + "/new.png", error) &&
        !pc::window::WritePng(dir + "/small.png", small, error) &&
        error == "'" + dir + "/small.png': File too large";
    _exit(failedRight ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wrong result or message";
  EXPECT_EQ(Contents(dir + "/old.png"), "old picture");
  EXPECT_EQ(Names(dir), std::set<std::string>{"old.png"});
}

// An end signal in the middle of a write: its handler removes the temporary file, and
// the file that was there stays as it was.
TEST_F(OutputFileTest, AnEndSignalsHandlerRemovesTheTemporaryFile) {
  Put(dir + "/old.png", "old picture");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGTERM, [](int) {
      pc::window::RemovePendingFile();
      _exit(0);
    });
    std::string error;
    pc::window::WriteWholeFile(
        dir + "/old.png", pc::window::Existing::Replace,
        [](std::FILE* file, std::string&) {
          std::fputs("half a picture", file);
          std::fflush(file);
          raise(SIGTERM);
          return true;
        },
        error);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Contents(dir + "/old.png"), "old picture");
  EXPECT_EQ(Names(dir), std::set<std::string>{"old.png"});
}

TEST_F(OutputFileTest, WhatCannotBeWrittenSaysWhy) {
  fs::create_directories(dir + "/sub");
  fs::create_symlink("loop", dir + "/loop");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {dir + "/sub", "'" + dir + "/sub': Is a directory"},
      {dir + "/missing/x.png", "'" + dir + "/missing/x.png': No such file or directory"},
      {dir + "/loop", "'" + dir + "/loop': Too many levels of symbolic links"},
      {dir + "/a\nb\x1b[m.png", "'" + dir + "/a\\x0ab\\x1b[m.png': No such file or directory"},
  };
  fs::create_symlink("nowhere/x", dir + "/a\nb\x1b[m.png");
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Write(c.path, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

// The screenshot key's file never replaces one of the same second, nor anything else of
// its name: the next number is taken.
TEST_F(OutputFileTest, TheScreenshotKeysFileTakesTheNextFreeName) {
  const fs::path before = fs::current_path();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::time_t when = 1700000000;
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string first = std::string("damen-") + stamp + ".png";
  const std::string second = std::string("damen-") + stamp + "-2.png";
  const std::string third = std::string("damen-") + stamp + "-3.png";
  const std::string fourth = std::string("damen-") + stamp + "-4.png";
  Put(first, "earlier screenshot");
  fs::create_symlink("elsewhere", second);  // a dangling link is a taken name too
  std::string name;
  std::string error;
  ASSERT_TRUE(pc::window::WriteNewScreenshot(when, *pixels, cells, state, name, error)) << error;
  EXPECT_EQ(name, third);
  ASSERT_TRUE(pc::window::WriteNewScreenshot(when, *pixels, cells, state, name, error)) << error;
  EXPECT_EQ(name, fourth);
  EXPECT_EQ(Contents(first), "earlier screenshot");
  EXPECT_TRUE(fs::is_symlink(second));
  EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
  EXPECT_TRUE(HoldsTheShot(third));
  EXPECT_TRUE(HoldsTheShot(fourth));
  EXPECT_EQ(Names(dir), (std::set<std::string>{first, second, third, fourth}));
  fs::current_path(before);
}

}  // namespace

// Finding a terminal's entry as libtinfo finds it: the directories the environment names
// and the system's, both layouts of a directory, entries tic compiles into them (both
// number formats) and every entry of the system's database, each read exactly as the
// libtinfo version read it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/terminal/TerminfoFile.h"
#include "hosts/terminal/TerminfoKeys.h"
#include "tests/terminal/TicEntries.h"
#include "tests/terminal/TinfoReference.h"

namespace pc::term {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Paths = std::vector<std::string>;

// The keys as text, so that two tables that differ say where.
std::string Describe(const std::vector<KeySequence>& keys) {
  std::ostringstream s;
  for (const KeySequence& k : keys) {
    for (char c : k.bytes) {
      if (c == '\x1b') {
        s << "\\E";
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        s << '^' << static_cast<char>(c ^ 0x40);
      } else {
        s << c;
      }
    }
    s << " = " << k.key << '/' << int{k.modifiers} << '\n';
  }
  return s.str();
}

TEST(TerminfoDirectories, TheEnvironmentsFirstThenTheSystems) {
  const Paths system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  auto with = [&](Paths first) {
    first.insert(first.end(), system.begin(), system.end());
    return first;
  };
  struct Case {
    const char* terminfo;
    const char* home;
    const char* terminfoDirs;
    Paths directories;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, system},
      {"/ti", nullptr, nullptr, with({"/ti"})},
      {"", "", nullptr, system},
      {nullptr, "/home/anna", nullptr, with({"/home/anna/.terminfo"})},
      {"/ti", "/home/anna", "/a:/b", with({"/ti", "/home/anna/.terminfo", "/a", "/b"})},
      // An empty member is the system's own directory.
      {nullptr, nullptr, "/a::/b", with({"/a", "/etc/terminfo", "/b"})},
      {nullptr, nullptr, ":/a", with({"/etc/terminfo", "/a"})},
      {nullptr, nullptr, "/a:", with({"/a", "/etc/terminfo"})},
      {nullptr, nullptr, "", with({"/etc/terminfo"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminfoDirectories(c.terminfo, c.home, c.terminfoDirs), c.directories)
        << (c.terminfo ? c.terminfo : "-") << " " << (c.home ? c.home : "-") << " "
        << (c.terminfoDirs ? c.terminfoDirs : "-");
  }
}

// infocmp -D lists the directories libtinfo searches, those that exist, each once.
TEST(TerminfoDirectories, AreTheOnesLibtinfoSearchesInItsOrder) {
  const fs::path root =
      fs::path(testing::TempDir()) / ("terminfo-order-" + std::to_string(getpid()));
  for (const char* d : {"ti", "home/.terminfo", "a", "b"}) fs::create_directories(root / d);
  const std::string ti = (root / "ti").string();
  const std::string home = (root / "home").string();
  const std::string dirs = (root / "b").string() + "::" + (root / "a").string() + ":/nowhere";
  setenv("TERMINFO", ti.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("TERMINFO_DIRS", dirs.c_str(), 1);
  FILE* listing = popen("infocmp -D", "r");
  ASSERT_NE(listing, nullptr);
  Paths theirs;
  char line[4096];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    theirs.push_back(l);
  }
  ASSERT_EQ(pclose(listing), 0);
  Paths ours;
  for (const std::string& d : TerminfoDirectories(ti.c_str(), home.c_str(), dirs.c_str())) {
    if (fs::is_directory(d) && std::find(ours.begin(), ours.end(), d) == ours.end()) {
      ours.push_back(d);
    }
  }
  EXPECT_EQ(ours, theirs);
  fs::remove_all(root);
}

TEST(TerminfoEntryPaths, UnderTheFirstCharacterThenItsHexadecimalDigits) {
  EXPECT_EQ(TerminfoEntryPaths("xterm", {"/a", "/b"}),
            (Paths{"/a/x/xterm", "/a/78/xterm", "/b/x/xterm", "/b/78/xterm"}));
  EXPECT_EQ(TerminfoEntryPaths("NCR260VT300WPP", {"/a"}),
            (Paths{"/a/N/NCR260VT300WPP", "/a/4e/NCR260VT300WPP"}));
  EXPECT_EQ(TerminfoEntryPaths("2621", {"/a"}), (Paths{"/a/2/2621", "/a/32/2621"}));
  // Nothing outside the directories: no name with a path in it.
  for (const char* name : {"", "x/y", "../../etc/passwd", "/etc/passwd", "xterm/"}) {
    EXPECT_EQ(TerminfoEntryPaths(name, {"/a"}), Paths{}) << name;
  }
}

// A user's own entries, compiled by tic, found through the environment. The names shadow
// entries of the system's database, so that each test sees which one was read.
class TerminfoLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TERMINFO", "HOME", "TERMINFO_DIRS"}) {
      const char* value = getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // What the program reads for `name` is what libtinfo reads.
  static void ExpectAsLibtinfo(const char* name) {
    EXPECT_EQ(Describe(TerminfoKeys(name)), Describe(reference::TinfoKeys(name))) << name;
    EXPECT_EQ(TerminfoErasesInColour(name), reference::TinfoErasesInColour(name)) << name;
  }

  // The key the entry read for `name` gives for Up.
  static std::string Up(const char* name) {
    for (const KeySequence& k : TerminfoKeys(name)) {
      if (k.key == key::kUp && k.modifiers == 0) return k.bytes;
    }
    return "";
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

// Each place's own Up key, and an entry in each number format.
std::string Entries(const char* up) {
  return std::string("st-256color|st shadowed,\n\tbce, kcuu1=") + up +
         ", kf1=\\EOP, kUP5=\\E[1;5A, kDN3=\\E[1;3B,\n"
         "damen-wide|numbers of 32 bits,\n\tcolors#0x1000000, kcuu1=" +
         up + ", kRIT5=\\E[1;5C, Tc, RGB#8,\n";
}

TEST_F(TerminfoLookup, TheEnvironmentsDirectoriesInOrderThenTheSystems) {
  tic::Entries terminfo("terminfo-env");
  tic::Entries home("terminfo-home", ".terminfo");
  tic::Entries dirs("terminfo-dirs");
  ASSERT_TRUE(terminfo.Compile(Entries("\\E[1A")));
  ASSERT_TRUE(home.Compile(Entries("\\E[2A")));
  ASSERT_TRUE(dirs.Compile(Entries("\\E[3A")));
  const std::string dirsList = "/nowhere:" + dirs.Directory().string();

  setenv("TERMINFO", terminfo.Directory().c_str(), 1);
  setenv("HOME", home.Root().c_str(), 1);
  setenv("TERMINFO_DIRS", dirsList.c_str(), 1);
  EXPECT_EQ(Up("st-256color"), "\x1b[1A");
  EXPECT_EQ(Up("damen-wide"), "\x1b[1A");
  ExpectAsLibtinfo("st-256color");
  ExpectAsLibtinfo("damen-wide");
  unsetenv("TERMINFO");
  EXPECT_EQ(Up("st-256color"), "\x1b[2A");
  ExpectAsLibtinfo("st-256color");
  ExpectAsLibtinfo("damen-wide");
  unsetenv("HOME");
  EXPECT_EQ(Up("st-256color"), "\x1b[3A");
  EXPECT_EQ(Up("damen-wide"), "\x1b[3A");
  ExpectAsLibtinfo("st-256color");
  ExpectAsLibtinfo("damen-wide");
  unsetenv("TERMINFO_DIRS");
  EXPECT_EQ(Up("st-256color"), "\x1bOA") << "the system's entry";
  EXPECT_TRUE(TerminfoKeys("damen-wide").empty());
  ExpectAsLibtinfo("st-256color");
}

// Systems whose file names ignore case put the entries under two hexadecimal digits;
// Debian's libtinfo does not look there, the program does.
TEST_F(TerminfoLookup, TheHexadecimalLayoutToo) {
  tic::Entries entries("terminfo-hex");
  ASSERT_TRUE(entries.Compile(Entries("\\E[4A")));
  fs::create_directories(entries.Directory() / "64");
  fs::rename(entries.File("damen-wide"), entries.Directory() / "64" / "damen-wide");
  setenv("TERMINFO", entries.Directory().c_str(), 1);
  EXPECT_EQ(Up("damen-wide"), "\x1b[4A");
  setenv("TERMINFO", "/nowhere", 1);
  const std::string dirs = "/nowhere:" + entries.Directory().string();
  setenv("TERMINFO_DIRS", dirs.c_str(), 1);
  EXPECT_EQ(Up("damen-wide"), "\x1b[4A");
}

// What is no entry is passed over as libtinfo passes it over, and what it cannot pass
// (a FIFO would hold its open, a damaged extended name crashes it) is passed over too.
TEST_F(TerminfoLookup, WhatIsNoEntryIsPassedOver) {
  tic::Entries entries("terminfo-bad");
  ASSERT_TRUE(entries.Compile(Entries("\\E[5A")));
  const fs::path st = entries.File("st-256color");
  const std::vector<std::uint8_t> whole = tic::ReadBytes(st);
  setenv("TERMINFO", entries.Directory().c_str(), 1);
  ASSERT_EQ(Up("st-256color"), "\x1b[5A");

  tic::WriteBytes(st, std::vector<std::uint8_t>(whole.begin(), whole.end() - 3));
  EXPECT_EQ(Up("st-256color"), "\x1bOA") << "cut short: the system's entry";
  ExpectAsLibtinfo("st-256color");
  tic::WriteBytes(st, {'#', ' ', 's', 't', '\n'});
  EXPECT_EQ(Up("st-256color"), "\x1bOA") << "no entry at all";
  ExpectAsLibtinfo("st-256color");
  fs::remove(st);
  fs::create_directory(st);
  EXPECT_EQ(Up("st-256color"), "\x1bOA") << "a directory";
  ExpectAsLibtinfo("st-256color");
  fs::remove(st);
  ASSERT_EQ(mkfifo(st.c_str(), 0644), 0);
  {
    // An open that waits for a writer would wait for ever: the lookup gets a second.
    std::promise<std::string> up;
    std::future<std::string> done = up.get_future();
    std::thread([up = std::move(up)]() mutable { up.set_value(Up("st-256color")); }).detach();
    ASSERT_EQ(done.wait_for(1s), std::future_status::ready) << "a FIFO held the lookup";
    EXPECT_EQ(done.get(), "\x1bOA") << "a FIFO";
  }
  fs::remove(st);

  // The one entry of its name, damaged where libtinfo crashes: no keys, no colour erase.
  const fs::path wide = entries.File("damen-wide");
  std::vector<std::uint8_t> damaged = tic::ReadBytes(wide);
  ASSERT_FALSE(TerminfoKeys("damen-wide").empty());
  // kRIT5's name (the one extended string's) far past the table.
  const tic::Layout layout(damaged);
  ASSERT_EQ(layout.extendedStrings, 1u);
  tic::SetWord(damaged, layout.stringNamesAt, 200);
  tic::WriteBytes(wide, damaged);
  const std::vector<KeySequence> keys = TerminfoKeys("damen-wide");
  EXPECT_EQ(Up("damen-wide"), "\x1b[5A") << "the standard part is whole";
  for (const KeySequence& k : keys) EXPECT_NE(k.key, key::kRight) << Describe(keys);
}

// The strongest check: every entry of the system's database, each file of each
// directory, read exactly as libtinfo reads it.
TEST_F(TerminfoLookup, EveryEntryOfTheSystemReadsAsWithLibtinfo) {
  std::size_t compared = 0;
  std::size_t differing = 0;
  std::size_t withKeys = 0;
  std::size_t withExtendedKeys = 0;
  for (const char* directory : kSystemTerminfoDirectories) {
    if (!fs::is_directory(directory)) continue;
    // The directory first, so that each of its files is the one read.
    setenv("TERMINFO", directory, 1);
    for (const fs::directory_entry& letter : fs::directory_iterator(directory)) {
      if (!letter.is_directory()) continue;
      for (const fs::directory_entry& file : fs::directory_iterator(letter.path())) {
        const std::string name = file.path().filename().string();
        const std::vector<KeySequence> ours = TerminfoKeys(name.c_str());
        const std::vector<KeySequence> theirs = reference::TinfoKeys(name.c_str());
        const bool erases = TerminfoErasesInColour(name.c_str());
        ++compared;
        if (!ours.empty()) ++withKeys;
        if (std::any_of(ours.begin(), ours.end(),
                        [](const KeySequence& k) { return (k.modifiers & mods::kCtrl) != 0; })) {
          ++withExtendedKeys;
        }
        if (Describe(ours) != Describe(theirs) ||
            erases != reference::TinfoErasesInColour(name.c_str())) {
          if (++differing <= 10) {
            ADD_FAILURE() << file.path() << ":\nours:\n"
                          << Describe(ours) << "bce " << erases << "\nlibtinfo's:\n"
                          << Describe(theirs);
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0u) << "of " << compared;
  // Debian's ncurses-base and ncurses-term: a few thousand, many with modified keys.
  EXPECT_GT(compared, 2000u);
  EXPECT_GT(withKeys, 1000u);
  EXPECT_GT(withExtendedKeys, 100u);
}

}  // namespace
}  // namespace pc::term

/*
 * Runs the system's tic on source text to get real compiled terminfo entries, then lets a test
 * pick out bytes by section and alter them. Compile leaves an entry under directory_, Bytes loads
 * it, Layout turns its header words into offsets, SetWord changes a word in memory and WriteBytes
 * stores the result. The files last only as long as the Entries object, so a program that is to
 * read them must do so before it goes out of scope.
 */
#include "tests/terminal/TicEntries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>

extern char** environ;

namespace tic {

namespace fs = std::filesystem;

// The process id keeps test processes that run side by side apart; what an earlier process with
// the same id left behind is cleared first.
Entries::Entries(const std::string& name, const std::string& below)
    : root_(fs::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()))),
      directory_(below.empty() ? root_ : root_ / below) {
  fs::remove_all(root_);
  fs::create_directories(directory_);
}

Entries::~Entries() {
  // With an error code remove_all reports a failure instead of throwing, and a throw out of a
  // destructor would end the test program.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

bool Entries::Compile(const std::string& source, bool extended) {
  const fs::path file = root_ / "source.ti";
  // The unnamed stream closes at the end of this statement, so the source is on disk before tic
  // starts.
  std::ofstream(file) << source;
  std::vector<std::string> arguments = {"tic"};
  if (extended) arguments.push_back("-x");
  for (const std::string& a : {std::string("-o"), directory_.string(), file.string()}) {
    arguments.push_back(a);
  }
  // These pointers lead into the strings of `arguments`, which must not grow from here on: a
  // reallocation would leave them dangling.
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // tic warns of every entry with a description but no alias: what it says is shown only
  // when it fails.
  const fs::path log = root_ / "tic.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "tic", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "tic cannot be started (tools/setup --test installs ncurses-bin)";
    return false;
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove(file);
  const bool compiled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!compiled) {
    const std::vector<std::uint8_t> said = ReadBytes(log);
    std::cerr << "tic failed:\n" << std::string(said.begin(), said.end());
  }
  fs::remove(log);
  return compiled;
}

fs::path Entries::File(const std::string& name) const {
  return directory_ / name.substr(0, 1) / name;
}

std::vector<std::uint8_t> Entries::Bytes(const std::string& name) const {
  return ReadBytes(File(name));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

int Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // The cast gives the sign: bytes FF FF read as -1, not 65535. at() throws when either byte lies
  // past the end.
  return static_cast<std::int16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

void SetWord(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

namespace {
std::size_t Even(std::size_t at) {
  return at + (at & 1);
}
// A negative word would turn into a huge offset here, hence the need for a well-formed entry.
std::size_t Size(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::size_t>(Word(bytes, at));
}
}  // namespace

Layout::Layout(const std::vector<std::uint8_t>& b) {
  numberSize = Word(b, 0) == 01036 ? 4 : 2;
  flagsAt = 12 + Size(b, 2);
  // Numbers start on an even offset: with 10 bytes of names and 5 booleans, flagsAt is 22, the
  // booleans end at 27 and the numbers begin at 28.
  stringsAt = Even(flagsAt + Size(b, 4)) + numberSize * Size(b, 6);
  tableAt = stringsAt + 2 * Size(b, 8);
  end = tableAt + Size(b, 10);
  extendedAt = Even(end);
  // Without room for an extended header the fields below keep their 0, so extendedStrings is 0 as
  // well.
  if (extendedAt + 10 > b.size()) return;
  const std::size_t flags = Size(b, extendedAt);
  const std::size_t numbers = Size(b, extendedAt + 2);
  extendedStrings = Size(b, extendedAt + 4);
  valuesAt = Even(extendedAt + 10 + flags) + numberSize * numbers;
  // Name offsets come for booleans, numbers and strings in that order, two bytes each, so the
  // first two groups are skipped.
  stringNamesAt = valuesAt + 2 * extendedStrings + 2 * (flags + numbers);
  extendedTableAt = stringNamesAt + 2 * extendedStrings;
}

}  // namespace tic

#pragma once
// Terminfo entries compiled from source by tic (ncurses-bin) into a directory of the
// test's own, as a user compiles one into ~/.terminfo.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tic {

class Entries {
 public:
  /// A fresh directory `name` under the test's temporary directory, removed at the end;
  /// the entries go into it, or into its subdirectory `below` (".terminfo", say).
  explicit Entries(const std::string& name, const std::string& below = "");
  ~Entries();
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;

  /// Compiles `source` (one or more entries) into the directory: with `-x`, so that
  /// capabilities tic does not know go into the extended part, unless `extended` is
  /// false. False when tic fails, which then says why on standard error.
  bool Compile(const std::string& source, bool extended = true);

  /// The compiled file of `name`, as tic lays it out (under its first character).
  std::filesystem::path File(const std::string& name) const;
  /// Its bytes; empty when there is none.
  std::vector<std::uint8_t> Bytes(const std::string& name) const;

  /// Where the entries are.
  const std::filesystem::path& Directory() const { return directory_; }
  /// The fresh directory (the entries' unless `below` was given).
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path directory_;
};

/// Where the sections of a well-formed compiled entry lie, worked out from its headers,
/// so that a test can aim a damage. Offsets into the file.
struct Layout {
  explicit Layout(const std::vector<std::uint8_t>& bytes);
  std::size_t numberSize = 2;
  std::size_t flagsAt = 0;    // the standard booleans
  std::size_t stringsAt = 0;  // the standard strings' offsets
  std::size_t tableAt = 0;
  std::size_t end = 0;         // of the standard part's string table
  std::size_t extendedAt = 0;  // the extended header, where there is one
  std::size_t extendedStrings = 0;
  std::size_t valuesAt = 0;       // the extended strings' value offsets
  std::size_t stringNamesAt = 0;  // the extended strings' name offsets
  std::size_t extendedTableAt = 0;
};

/// The signed little-endian 16-bit word at `at`, and writing one.
int Word(const std::vector<std::uint8_t>& bytes, std::size_t at);
void SetWord(std::vector<std::uint8_t>& bytes, std::size_t at, int value);

/// The bytes of `path`; empty when it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
/// Writes `bytes` to `path`, making its directory.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tic

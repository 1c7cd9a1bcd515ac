// The command line's parser, fed any argument lists, with the properties its table of
// cases has: a parse is deterministic (twice the same, and the same through argv), every
// bad use is one clean line in the program's form, and whatever is accepted carries no
// option that would be ignored.
//
// Input: the arguments, separated by NUL bytes (which no argument can hold), at most 64.
//
// Checked: an error is "damen: ...", ends with the hint, and is valid UTF-8 without a
// control character (C0, DEL, C1), so it stays one line on any terminal; no error text
// for what is accepted. Accepted: --report with no option of the machine, --no-mouse
// with none that needs the program past its start, --encoding only with --report, never
// an option of the terminal with one of the window; the check once the host is chosen
// gives a clean line or nothing, and nothing when the option it names is not there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "fuzz/FuzzInput.h"

namespace {

using fuzz::Require;

const std::string kPrefix = "damen: ";
const std::string kHint = " (Hilfe: damen --help)";

// Valid UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF) without a control
// character.
bool CleanLine(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const auto lead = static_cast<unsigned char>(line[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    if (lead >= 0xF0) {
      length = 4;
      cp = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;  // a continuation byte without a lead
    }
    if (i + length > line.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(line[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      cp = cp << 6 | (byte & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += length;
  }
  return true;
}

bool OneLineOfOurs(const std::string& line) {
  return line.size() > kPrefix.size() + kHint.size() && line.compare(0, kPrefix.size(), kPrefix) == 0 &&
         line.compare(line.size() - kHint.size(), kHint.size(), kHint) == 0 && CleanLine(line);
}

bool Same(const cli::ParseResult& a, const cli::ParseResult& b) {
  const cli::Options& x = a.options;
  const cli::Options& y = b.options;
  return a.action == b.action && a.error == b.error && x.colours == y.colours &&
         x.noMouse == y.noMouse && x.speed == y.speed && x.display == y.display &&
         x.keys == y.keys && x.font == y.font && x.aspect == y.aspect &&
         x.screenshot == y.screenshot && x.report == y.report && x.encoding == y.encoding &&
         x.terminalOnly == y.terminalOnly && x.windowOnly == y.windowOnly;
}

void CheckAccepted(const cli::Options& o) {
  const bool defaultSpeed = o.speed == cli::kDefaultSpeed;
  if (o.report) {
    Require(o.display == cli::Display::Auto && !o.noMouse && defaultSpeed &&
                o.colours == cli::Colours::Auto && o.terminalOnly.empty() && o.windowOnly.empty(),
            "--report with an option of the machine");
  }
  if (o.noMouse) {
    Require(defaultSpeed && o.terminalOnly.empty() && o.windowOnly.empty(),
            "--no-mouse with an option past the start");
  }
  Require(o.encoding == cli::Encoding::Utf8 || o.report, "--encoding without --report");
  Require(o.terminalOnly.empty() || (o.windowOnly.empty() && o.display == cli::Display::Auto),
          "an option of the terminal with one of the window");
  Require(o.colours == cli::Colours::Auto || o.terminalOnly == "--colors",
          "colours given, but not as the terminal's");
  Require(o.font.empty() || !o.windowOnly.empty(), "a font given, but not as the window's");
  Require(o.screenshot.empty() || !o.windowOnly.empty(),
          "a screenshot given, but not as the window's");
  for (const bool window : {false, true}) {
    const std::string conflict = cli::HostConflict(o, window);
    const std::string& named = window ? o.terminalOnly : o.windowOnly;
    Require(conflict.empty() == named.empty(), "the host's check names what was given");
    Require(conflict.empty() || OneLineOfOurs(conflict), "the host's check is one clean line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  if (size > 0) {
    arguments.emplace_back();
    for (std::size_t i = 0; i < size && arguments.size() <= 64; ++i) {
      if (data[i] == 0) {
        arguments.emplace_back();
      } else {
        arguments.back() += static_cast<char>(data[i]);
      }
    }
    if (arguments.size() > 64) arguments.pop_back();
  }

  const cli::ParseResult first = cli::ParseCommandLine(arguments);
  Require(Same(first, cli::ParseCommandLine(arguments)), "a second parse differs");
  std::vector<std::string> storage = {"damen"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  Require(Same(first, cli::ParseCommandLine(static_cast<int>(storage.size()), argv.data())),
          "the argv form differs");

  if (first.action == cli::Action::Error) {
    Require(OneLineOfOurs(first.error), "a bad use is one clean line of ours");
  } else {
    Require(first.error.empty(), "an error text for what is accepted");
    CheckAccepted(first.options);
  }
  return 0;
}

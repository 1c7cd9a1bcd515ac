#include "cli/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "cli/Quote.h"

namespace cli {
namespace {

// Long options without a short form get codes above the character range.
enum LongOnly : int {
  kColors = 256,
  kNoMouse,
  kSpeed,
  kWindow,
  kKeys,
  kFont,
  kScreenshot,
  kReport,
  kEncoding,
  kAspect,
};

// In the order of the help, which the messages follow.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"colors", required_argument, nullptr, kColors},
    {"no-mouse", no_argument, nullptr, kNoMouse},
    {"speed", required_argument, nullptr, kSpeed},
    {"window", no_argument, nullptr, kWindow},
    {"keys", required_argument, nullptr, kKeys},
    {"font", required_argument, nullptr, kFont},
    {"aspect", required_argument, nullptr, kAspect},
    {"screenshot", required_argument, nullptr, kScreenshot},
    {"report", no_argument, nullptr, kReport},
    {"encoding", required_argument, nullptr, kEncoding},
    {nullptr, 0, nullptr, 0},
};
constexpr std::size_t kOptionCount = std::size(kOptions) - 1;

// What an option needs in order to take effect. Two options of which one takes away what
// the other needs cannot go together: one of them would be ignored.
enum Need : unsigned {
  kNeedsMachine = 1,    // the virtual PC, which --report does without
  kNeedsPastStart = 2,  // the program past its start, which --no-mouse ends right there
  kNeedsTerminal = 4,   // the terminal as the screen
  kNeedsWindow = 8,     // the window as the screen
};

unsigned Needs(int code) {
  switch (code) {
    case kColors:
      return kNeedsMachine | kNeedsPastStart | kNeedsTerminal;
    case kNoMouse:
      return kNeedsMachine;
    case kSpeed:
      return kNeedsMachine | kNeedsPastStart;
    case kWindow:
      return kNeedsMachine | kNeedsWindow;
    case kKeys:
    case kFont:
    case kAspect:
    case kScreenshot:
      return kNeedsMachine | kNeedsPastStart | kNeedsWindow;
    default:  // help and version end before anything; the report's own options
      return 0;
  }
}

bool Conflict(int a, int b) {
  const unsigned x = Needs(a);
  const unsigned y = Needs(b);
  if (a == kReport || b == kReport) return ((x | y) & kNeedsMachine) != 0;
  if (a == kNoMouse || b == kNoMouse) return ((x | y) & kNeedsPastStart) != 0;
  return ((x & kNeedsTerminal) != 0 && (y & kNeedsWindow) != 0) ||
         ((y & kNeedsTerminal) != 0 && (x & kNeedsWindow) != 0);
}

constexpr const char kHint[] = " (Hilfe: damen --help)";

// Where `code` stands in kOptions; kOptionCount for none.
std::size_t IndexOf(int code) {
  std::size_t i = 0;
  while (i < kOptionCount && kOptions[i].val != code) ++i;
  return i;
}

// Whether `code` is a long option's that takes no value.
bool TakesNoValue(int code) {
  for (const option& o : kOptions) {
    if (o.name != nullptr && o.val == code) return o.has_arg == no_argument;
  }
  return false;
}

// The long options that `prefix` abbreviates.
std::vector<std::string> Matches(std::string_view prefix) {
  std::vector<std::string> names;
  for (const option& o : kOptions) {
    if (o.name != nullptr && std::string_view(o.name).substr(0, prefix.size()) == prefix) {
      names.push_back("--" + std::string(o.name));
    }
  }
  return names;
}

// The option as the user wrote it, for messages: "--name" or "-x".
std::string OptionName(int code) {
  for (const option& o : kOptions) {
    if (o.name != nullptr && o.val == code) return "--" + std::string(o.name);
  }
  return std::string{'-', static_cast<char>(code)};
}

std::optional<Colours> ParseColours(std::string_view v) {
  if (v == "auto") return Colours::Auto;
  if (v == "16") return Colours::Palette16;
  if (v == "256") return Colours::Palette256;
  if (v == "truecolor") return Colours::TrueColour;
  return std::nullopt;
}

std::optional<Keys> ParseKeys(std::string_view v) {
  if (v == "physical") return Keys::Physical;
  if (v == "characters") return Keys::Characters;
  return std::nullopt;
}

std::optional<Aspect> ParseAspect(std::string_view v) {
  if (v == "1:1") return Aspect::Exact;
  if (v == "4:3") return Aspect::FourThree;
  return std::nullopt;
}

std::optional<Encoding> ParseEncoding(std::string_view v) {
  if (v == "utf-8" || v == "utf8") return Encoding::Utf8;
  if (v == "cp437") return Encoding::Cp437;
  return std::nullopt;
}

// "max", or a positive decimal number with an optional k (thousand) or M (million).
// Empty when the text is none of these; `why` says so when the number is too large.
std::optional<std::uint64_t> ParseSpeed(std::string_view v, std::string& why) {
  if (v == "max") return kMaxSpeed;
  std::uint64_t number = 0;
  const char* end = v.data() + v.size();
  const auto [rest, ec] = std::from_chars(v.data(), end, number);
  if (ec == std::errc::result_out_of_range) {
    why = "zu groß";
    return std::nullopt;
  }
  if (ec != std::errc() || rest == v.data()) return std::nullopt;
  const std::string_view suffix(rest, static_cast<std::size_t>(end - rest));
  std::uint64_t unit = 1;
  if (suffix == "k") {
    unit = 1'000;
  } else if (suffix == "M") {
    unit = 1'000'000;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  if (number > std::numeric_limits<std::uint64_t>::max() / unit) {
    why = "zu groß";
    return std::nullopt;
  }
  if (number == 0) return std::nullopt;
  return number * unit;
}

ParseResult Fail(std::string message) {
  ParseResult r;
  r.action = Action::Error;
  r.error = "damen: " + std::move(message) + kHint;
  return r;
}

ParseResult BadValue(int code, const char* value, std::string_view expected) {
  return Fail("ungültiger Wert " + Quoted(value) + " für " + OptionName(code) + ", erwartet " +
              std::string(expected));
}

}  // namespace

ParseResult ParseCommandLine(int argc, char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return ParseCommandLine(arguments);
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long works on a writable argv of its own (it may reorder it).
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.emplace_back("damen");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  ParseResult result;
  Options& o = result.options;
  bool help = false;
  bool version = false;
  bool given[kOptionCount] = {};
  optind = 0;  // a full restart of the scan, also for a second call
  opterr = 0;  // the messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv.data(), ":hV", kOptions, nullptr);
    if (c == -1) break;
    if (const std::size_t i = IndexOf(c); i < kOptionCount) given[i] = true;
    // The argument getopt just stepped over, for the messages about it.
    const char* seen = argv[static_cast<std::size_t>(optind > 1 ? optind - 1 : 1)];
    switch (c) {
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      case kColors:
        if (const auto v = ParseColours(optarg)) {
          o.colours = *v;
        } else {
          return BadValue(c, optarg, "auto, 16, 256 oder truecolor");
        }
        break;
      case kNoMouse:
        o.noMouse = true;
        break;
      case kSpeed: {
        std::string why;
        if (const auto v = ParseSpeed(optarg, why)) {
          o.speed = *v;
        } else {
          if (!why.empty()) return Fail("Wert " + Quoted(optarg) + " für --speed ist " + why);
          return BadValue(c, optarg, "eine Zahl größer als 0, auch mit k oder M, oder max");
        }
        break;
      }
      case kWindow:
        o.display = Display::Window;
        break;
      case kKeys:
        if (const auto v = ParseKeys(optarg)) {
          o.keys = *v;
        } else {
          return BadValue(c, optarg, "physical oder characters");
        }
        break;
      case kFont:
        if (*optarg == '\0') return BadValue(c, optarg, "einen Dateinamen");
        o.font = optarg;
        break;
      case kScreenshot:
        if (*optarg == '\0') return BadValue(c, optarg, "einen Dateinamen");
        o.screenshot = optarg;
        break;
      case kReport:
        o.report = true;
        break;
      case kEncoding:
        if (const auto v = ParseEncoding(optarg)) {
          o.encoding = *v;
        } else {
          return BadValue(c, optarg, "utf-8 oder cp437");
        }
        break;
      case kAspect:
        if (const auto v = ParseAspect(optarg)) {
          o.aspect = *v;
        } else {
          return BadValue(c, optarg, "1:1 oder 4:3");
        }
        break;
      case ':':
        return Fail("Option " + (optopt != 0 ? OptionName(optopt) : std::string(seen)) +
                    " braucht einen Wert");
      case '?':
      default: {
        // getopt_long says which kind of error through optopt: 0 for an unknown long
        // option, the code of a long option that takes no value but was given one, or
        // else the unknown short option's letter. `seen` names the argument only for
        // the long options: within a group of short ones optind may not have moved yet.
        if (optopt != 0 && !TakesNoValue(optopt)) {
          return Fail("unbekannte Option " + Quoted(std::string("-") + static_cast<char>(optopt)));
        }
        // Named without a value the user may have attached.
        std::string_view name(seen);
        name = name.substr(0, std::max<std::size_t>(name.find('='), 3));
        if (optopt != 0) return Fail("Option " + std::string(name) + " nimmt keinen Wert");
        // getopt_long takes any unambiguous abbreviation; one that fits several options
        // is not unknown, it is ambiguous.
        const std::vector<std::string> matches = Matches(name.substr(2));
        if (matches.size() > 1) {
          std::string list;
          for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
          return Fail("mehrdeutige Option " + Quoted(name) + " (" + list + ")");
        }
        return Fail("unbekannte Option " + Quoted(name));
      }
    }
  }
  if (optind < argc)
    return Fail("überzähliges Argument " + Quoted(argv[static_cast<std::size_t>(optind)]));
  // The first pair in the order of the help is named.
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    for (std::size_t j = i + 1; j < kOptionCount; ++j) {
      if (given[i] && given[j] && Conflict(kOptions[i].val, kOptions[j].val)) {
        return Fail(OptionName(kOptions[i].val) + " und " + OptionName(kOptions[j].val) +
                    " schließen einander aus");
      }
    }
  }
  if (given[IndexOf(kEncoding)] && !o.report) {
    return Fail("--encoding gilt nur zusammen mit --report");
  }
  // Whether these fit is known only once the host is chosen.
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (!given[i]) continue;
    const int code = kOptions[i].val;
    if ((Needs(code) & kNeedsTerminal) != 0 && o.terminalOnly.empty()) {
      o.terminalOnly = OptionName(code);
    }
    if ((Needs(code) & kNeedsWindow) != 0 && code != kWindow && o.windowOnly.empty()) {
      o.windowOnly = OptionName(code);
    }
  }
  if (help) {
    result.action = Action::Help;
  } else if (version) {
    result.action = Action::Version;
  }
  return result;
}

std::string HostConflict(const Options& options, bool window) {
  if (window && !options.terminalOnly.empty()) {
    return Fail(options.terminalOnly + " gilt nur im Terminal, nicht im Fenster").error;
  }
  if (!window && !options.windowOnly.empty()) {
    return Fail(options.windowOnly + " gilt nur im Fenster (--window)").error;
  }
  return {};
}

std::string HelpText() {
  return "Aufruf: damen [OPTION]...\n"
         "Löst das Acht-Damen-Problem: zeigt alle 92 Lösungen, nummeriert und nach den\n"
         "Symmetrien des Bretts eingeordnet (12 Grundlösungen), in einem Fenster auf dem\n"
         "80×25-Textbildschirm des Terminals.\n"
         "\n"
         "Optionen:\n"
         "  -h, --help            diese Hilfe zeigen und beenden\n"
         "  -V, --version         Namen und Version zeigen und beenden\n"
         "      --colors MODUS    Farben des Terminals: auto (nach TERM und COLORTERM,\n"
         "                        Vorgabe), 16, 256 oder truecolor\n"
         "      --no-mouse        laufen, als wäre kein Maustreiber installiert\n"
         "      --speed N         Tempo der Suche in Stellungen pro Sekunde, auch mit k\n"
         "                        oder M (Vorgabe 1M: etwa 17 Sekunden); max: ohne Grenze\n"
         "      --window          in einem eigenen Fenster laufen statt im Terminal (ohne\n"
         "                        Terminal, aber mit grafischer Anzeige: von selbst)\n"
         "      --keys ART        Tasten im Fenster: physical (die Taste an ihrem Platz,\n"
         "                        deutsche Belegung, Vorgabe) oder characters (das\n"
         "                        getippte Zeichen, für Tastaturen anderer Belegung)\n"
         "      --font DATEI      PSF-Schrift 8×16 für das Fenster (Vorgabe: die\n"
         "                        Konsolenschrift default8x16 aus console-data)\n"
         "      --aspect FORM     Fenster: 1:1 (ganze Vielfache von 720×400, Vorgabe)\n"
         "                        oder 4:3 (wie auf einem Monitor der Zeit)\n"
         "      --screenshot DATEI  nach der Suche den Bildschirm des Fensters als PNG\n"
         "                        schreiben und beenden\n"
         "      --report          den Bericht ohne Fenster berechnen und als Text auf die\n"
         "                        Standardausgabe schreiben\n"
         "      --encoding CODE   Zeichensatz des Berichts: utf-8 (Vorgabe) oder cp437\n"
         "                        (die Bytes des PC, Zeilenenden CR LF)\n"
         "\n"
         "Optionen, die nicht zusammen wirken können, sind ein falscher Aufruf: --colors\n"
         "gilt nur im Terminal; --keys, --font, --aspect und --screenshot nur im Fenster;\n"
         "zu --report passt nur --encoding, zu --no-mouse nur --window.\n"
         "\n"
         "Tasten: Pfeiltasten, Pos1, Ende, Bild auf/ab blättern im Bericht; Esc hält die\n"
         "Suche an und beendet danach das Programm; Eingabe setzt sie fort; Strg+C\n"
         "(die Pause-Taste) beendet sofort. Im Fenster: Alt+Eingabe Vollbild, Strg+F12\n"
         "Bildschirmfoto, Schließen des Fensters beendet wie die Pause-Taste.\n"
         "\n"
         "Beendigungsstatus: 0 regulär beendet, 1 Start fehlgeschlagen oder Schreibfehler,\n"
         "2 falscher Aufruf, 203 Speicher erschöpft.\n";
}

std::string VersionText() {
  return std::string("damen ") + DAMEN_VERSION + "\n";
}

}  // namespace cli

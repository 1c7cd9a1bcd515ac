// Renders what the program shows under the pty harness as an SVG picture: one rectangle
// per run of background colour, one text element per run of foreground colour.
//
//   damen_screenshot <program> <out.svg>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/PtySession.h"

namespace {

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
  return text;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <out.svg>\n", argv[0]);
    return 2;
  }
  pty::PtySession s(argv[1]);
  if (!s.WaitForText("100% Prozent", 10s)) {
    std::fprintf(stderr, "the program did not complete its search\n");
    return 1;
  }
  // Scroll a little so that a fundamental and a derived solution are both in view, and
  // park the pointer on the pane so its mark shows.
  for (int i = 0; i < 4; ++i) s.SendKey(pty::Key::PageDown);
  s.SendKey(pty::Key::Down);
  s.SendMouseMove(12, 60);
  s.WaitQuiet(300ms, 3s);

  constexpr int kCellW = 9;
  constexpr int kCellH = 18;
  std::ofstream out(argv[2]);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << s.Cols() * kCellW << "\" height=\""
      << s.Rows() * kCellH << "\" font-family=\"DejaVu Sans Mono, monospace\" "
      << "font-size=\"16.5\">\n<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int r = 0; r < s.Rows(); ++r) {
    for (int c = 0; c < s.Cols(); ++c) {
      const pty::Cell cell = s.CellAt(r, c);
      const std::uint32_t bg = cell.reverse ? cell.fg : cell.bg;
      const std::uint32_t fg = cell.reverse ? cell.bg : cell.fg;
      out << "<rect x=\"" << c * kCellW << "\" y=\"" << r * kCellH << "\" width=\"" << kCellW
          << "\" height=\"" << kCellH << "\" fill=\"" << Hex(bg) << "\"/>";
      if (cell.text != " ") {
        out << "<text x=\"" << c * kCellW << "\" y=\"" << r * kCellH + 14 << "\" fill=\"" << Hex(fg)
            << "\" textLength=\"" << kCellW << "\">" << Escape(cell.text) << "</text>";
      }
      out << "\n";
    }
  }
  out << "</svg>\n";
  s.SendKey(pty::Key::Escape);
  s.WaitExit(3s);
  return 0;
}

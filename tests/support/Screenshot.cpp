// Renders what the program shows under the pty harness as an SVG picture: one rectangle
// per cell's background, one text element per character. Box-drawing characters are
// drawn as lines that reach the cell's edges, so frames and board diagrams join up as
// they do in a terminal; a font's glyphs rarely fill a cell of this height.
//
//   damen_screenshot <program> <out.svg>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

constexpr int kCellW = 9;
constexpr int kCellH = 18;

// Stroke positions inside a cell: the left/right strokes of a double vertical line, the
// top/bottom strokes of a double horizontal line, and the centre lines.
struct P {
  double x, y;
};
constexpr double kL = 3.5, kM = 4.5, kR = 6.5, kW = kCellW;
constexpr double kT = 7.5, kC = 9.5, kB = 11.5, kH = kCellH;
using Polyline = std::vector<P>;

// Every box-drawing character the program shows, as polylines in cell coordinates.
const std::map<std::string, std::vector<Polyline>>& BoxShapes() {
  static const std::map<std::string, std::vector<Polyline>> shapes = {
      {"═", {{{0, kT}, {kW, kT}}, {{0, kB}, {kW, kB}}}},
      {"║", {{{kL, 0}, {kL, kH}}, {{kR, 0}, {kR, kH}}}},
      {"╔", {{{kW, kT}, {kL, kT}, {kL, kH}}, {{kW, kB}, {kR, kB}, {kR, kH}}}},
      {"╗", {{{0, kT}, {kR, kT}, {kR, kH}}, {{0, kB}, {kL, kB}, {kL, kH}}}},
      {"╚", {{{kW, kB}, {kL, kB}, {kL, 0}}, {{kW, kT}, {kR, kT}, {kR, 0}}}},
      {"╝", {{{0, kB}, {kR, kB}, {kR, 0}}, {{0, kT}, {kL, kT}, {kL, 0}}}},
      {"╦", {{{0, kT}, {kW, kT}}, {{0, kB}, {kL, kB}, {kL, kH}}, {{kW, kB}, {kR, kB}, {kR, kH}}}},
      {"╩", {{{0, kB}, {kW, kB}}, {{0, kT}, {kL, kT}, {kL, 0}}, {{kW, kT}, {kR, kT}, {kR, 0}}}},
      {"╠", {{{kL, 0}, {kL, kH}}, {{kR, 0}, {kR, kT}, {kW, kT}}, {{kR, kH}, {kR, kB}, {kW, kB}}}},
      {"╣", {{{kR, 0}, {kR, kH}}, {{kL, 0}, {kL, kT}, {0, kT}}, {{kL, kH}, {kL, kB}, {0, kB}}}},
      {"╬",
       {{{kL, 0}, {kL, kT}, {0, kT}},
        {{kR, 0}, {kR, kT}, {kW, kT}},
        {{kL, kH}, {kL, kB}, {0, kB}},
        {{kR, kH}, {kR, kB}, {kW, kB}}}},
      {"─", {{{0, kC}, {kW, kC}}}},
      {"│", {{{kM, 0}, {kM, kH}}}},
      {"┌", {{{kW, kC}, {kM, kC}, {kM, kH}}}},
      {"┐", {{{0, kC}, {kM, kC}, {kM, kH}}}},
      {"└", {{{kW, kC}, {kM, kC}, {kM, 0}}}},
      {"┘", {{{0, kC}, {kM, kC}, {kM, 0}}}},
  };
  return shapes;
}

void DrawBox(std::ofstream& out, const std::vector<Polyline>& shape, int x, int y,
             const std::string& colour) {
  for (const Polyline& line : shape) {
    out << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.2\" points=\"";
    for (const P& p : line) out << x + p.x << "," << y + p.y << " ";
    out << "\"/>";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <out.svg>\n", argv[0]);
    return 2;
  }
  pty::Options options;
  options.args = {"--speed", "max"};  // the finished screen, not the search at its pace
  pty::PtySession s(argv[1], options);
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
      const auto box = BoxShapes().find(cell.text);
      if (box != BoxShapes().end()) {
        DrawBox(out, box->second, c * kCellW, r * kCellH, Hex(fg));
      } else if (cell.text != " ") {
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

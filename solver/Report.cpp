/*
 * Builds the German report and progress texts. The two Append functions send their pieces straight
 * to the given output, in reading order, while the other functions return a string for the caller
 * to show. Nothing is kept between calls.
 */
#include "solver/Report.h"

#include "platform/Cp437.h"
#include "text/NumberToText.h"

namespace {

ShortString Decimal(int value) {
  return NumberToText(10, value);
}

}  // namespace

void AppendSolutionReport(SearchOutput& output, const Placement& placement, std::uint16_t solution,
                          bool isFundamental, std::uint16_t fundamental,
                          const ShortString& symmetryText) {
  // Gives "Lösung Nr.1 (Grundlösung Nr.1)" for a new solution, or for an image of it "Lösung Nr.2
  // (keine Grundlösung*V1*)", with the symmetry entries following directly.
  ShortString heading = "Lösung Nr."_cp437 + Decimal(solution);
  if (isFundamental) {
    heading += " (Grundlösung Nr."_cp437 + Decimal(fundamental);
  } else {
    heading += " (keine Grundlösung"_cp437 + symmetryText;
  }
  heading += ")\r"_cp437;
  output.AppendText(heading);

  output.AppendText("        1  2  3  4  5  6  7  8\r"_cp437);
  output.AppendText("       ╔══╦══╦══╦══╦══╦══╦══╦══╗\r"_cp437);
  for (int row = 0; row < 8; ++row) {
    // Five blanks, one digit and a blank put the bar in the eighth position, under the border's
    // corner.
    output.AppendText("     "_cp437 + Decimal(row + 1) + " ║"_cp437);
    for (int column = 0; column < 8; ++column) {
      output.AppendText(placement[row] == column ? "XX║"_cp437 : "  ║"_cp437);
    }
    // The separator goes on a line of its own after each row but the last.
    output.AppendText(row < 7 ? ShortString("\r       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"_cp437)
                              : ShortString("\r"_cp437));
  }
  output.AppendText("       ╚══╩══╩══╩══╩══╩══╩══╩══╝\r"_cp437);
}

void AppendSummary(SearchOutput& output, std::uint16_t solutions, std::uint16_t fundamentals) {
  output.AppendText("Lösungen Insgesammt :"_cp437 + Decimal(solutions) +
                    "  davon Grundlösungen :"_cp437 + Decimal(fundamentals));
}

// The search passes at most 98 here (step 63); 100 appears only through CompletedText.
ShortString SearchingText(int percent) {
  return Decimal(percent) + "% Prozent berechnet...(mit [ESC] abbrechen)"_cp437;
}

ShortString PausedText(int percent) {
  return Decimal(percent) +
         "% Prozent berechnet...(Program mit [ESC] beenden/[RETURN] fortsetzen)"_cp437;
}

ShortString CompletedText() {
  return "100% Prozent berechnet...(Programm mit [ESC] beenden !)"_cp437;
}

ShortString StartText() {
  return ">8-Damen-Problem berechnen..."_cp437;
}

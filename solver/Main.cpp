// The program: the user's terminal becomes the PC, then the start order runs as on the
// machine itself. Without a terminal the host reports no mouse, and the mouse module's
// start step ends the program with its one line of explanation.

#include "app/Shell.h"
#include "platform/terminal/TerminalHost.h"
#include "solver/MainProcedure.h"

int main() {
  static pc::TerminalHost host;
  host.Start();
  StartProgram();
  MainProcedure();
}

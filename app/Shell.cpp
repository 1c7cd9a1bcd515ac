#include "app/Shell.h"

#include "input/GermanLayout.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "screen/Screen.h"
#include "views/Gui.h"

Style* AppStyle = nullptr;
Desktop* AppDesktop = nullptr;
View* TopLayer = nullptr;
PointerShield* ShieldLayer = nullptr;
View* MiddleLayer = nullptr;
View* BaseLayer = nullptr;
DesktopKeyProcedure DesktopKeyHook = nullptr;

void StartShell() {
  InstallKeyboard();
  InstallGermanLayout();
  SetMouseArea(kScreenWidth, kScreenHeight);
  SetMouseSpeed(9, 9);
  AppStyle = Style::Init();
  AppDesktop = Desktop::Init(&AppStyle->desktopEntry);
  // Each new view goes to the bottom of its siblings, so the layers are created top
  // first: TopLayer ends up topmost, BaseLayer bottom-most.
  TopLayer = View::Init(AppDesktop, 0, 0, kScreenHeight, kScreenWidth);
  ShieldLayer = PointerShield::Init(AppDesktop, 0, 0, kScreenHeight, kScreenWidth);
  ShieldLayer->Hide();
  MiddleLayer = View::Init(AppDesktop, 0, 0, kScreenHeight, kScreenWidth);
  BaseLayer = View::Init(AppDesktop, 0, 0, kScreenHeight, kScreenWidth);
  SetRoot(AppDesktop);
  // InstallGui puts its own reloads in place; these hold only until then.
  SetSlowPeriod(50);
  SetRepeatPeriod(50);
  SetPassPeriod(50);
  InitScreen(100);
  InstallGui();
}

void StartProgram() {
  // The run-time library needs no start of its own: its heap policy (stop on failure)
  // and its empty exit chain are what the program starts with.
  ScreenStartStep();
  ResetMouse();
  StartShell();
}

/*
 * Gives the lock counter and redraw flag their one storage, initially clear.
 */
#include "views/gui_lock/GuiLock.h"

std::atomic<std::uint16_t> GuiLock{0};
std::atomic<bool> RedrawPending{false};

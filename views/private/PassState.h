#pragma once
// Inside the view framework only: the capture step adds its marker to the pass's
// buttons.

#include <cstdint>

void SetPassButtons(std::uint16_t buttons);

#pragma once
// A placement of eight queens, one per row: element r is the column (0 = leftmost) of
// the queen in row r (0 = top row of the diagram).

#include <array>
#include <cstdint>

using Placement = std::array<std::uint8_t, 8>;

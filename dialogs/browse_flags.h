// The Browse buttons of a dialog with five file rows (the external applications and Send A File).
#pragma once

#include <array>

// One flag per row: 1 gives the row a Browse button.
using BrowseFlags = std::array<int, 5>;

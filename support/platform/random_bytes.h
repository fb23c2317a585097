// Random bytes from the operating system's generator.
#pragma once

#include <cstddef>

// Fills `length` bytes at `buffer` from the kernel's random generator (getrandom), looping over
// interrupted calls and short reads. Blocks only while the kernel's generator is not yet seeded
// (early boot). Returns true when every byte was filled; false when the system refused (no
// getrandom in the kernel, a bad pointer): the buffer's contents are then unspecified and must not
// be used. Any thread may call it.
[[nodiscard]] bool RandomBytes(void* buffer, size_t length);

// The memory the program holds, and what it has freed given back to the system.
//
// The C library keeps freed heap memory for reuse, and gives back only the top of the heap by
// itself; after a window freed tens of megabytes (a cleared conversation pane) the pages in the
// middle stay with the program until they are asked for. GLib before 2.76 keeps the small blocks
// its users free (a text view's lines among them) in caches of its own for good, unless it was
// told at the process's start to take them from the C library.
#pragma once

#include <cstdint>

// The memory the process holds in RAM now, in bytes (its resident set); 0 when the system cannot
// tell. Any thread.
int64_t ResidentMemoryBytes();

// Gives the heap's free pages back to the system (malloc_trim). It walks the whole heap, which
// takes a tenth of a second and more after a large release: call it on a worker, not on the GUI
// thread. Any thread.
void ReturnFreedMemoryToSystem();

// Where GLib keeps its small blocks in caches of its own (before 2.76) and G_SLICE is not set,
// starts the program again, in place, with G_SLICE=always-malloc, so that its blocks come from
// the C library: GLib reads the setting before main runs. `argv` is main's, as it came. Returns
// only when nothing is to be done or the new start failed; the program then goes on as it is.
// REQUIRES: first thing in main, before any other thread exists.
void StartWithPlainGLibBlocks(char** argv);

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

// Where GLib keeps its small blocks in caches of its own (before 2.76), tells it to take them from
// the C library instead. GLib settles this once, at its own start, which comes before main: this
// runs among the executable's pre-initialisers (QUORIN_PLAIN_GLIB_BLOCKS_FROM_START), the only
// code of a program that runs before any library starts. It changes nothing else: the program is
// not started again, and its arguments and environment stay as the user gave them, so that a
// start through the dynamic loader works as any other and the programs it starts inherit nothing
// of this. The arguments are a pre-initialiser's (count, arguments, environment) and are not used.
// REQUIRES: before GLib starts (a later call changes nothing and GLib warns); one thread.
void UsePlainGLibBlocks(int argc, char** argv, char** envp);

// Written once, at namespace scope, in the file of an executable's main: runs UsePlainGLibBlocks
// among the executable's pre-initialisers (a shared library has none).
#define QUORIN_PLAIN_GLIB_BLOCKS_FROM_START()                         \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*const \
      quorinPlainGLibBlocks)(int, char**, char**) = UsePlainGLibBlocks

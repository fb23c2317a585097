// Telling a forked child from its parent, for state that must never be shared between the two.
#pragma once

// A number that changes in the child of every fork() and nowhere else. State kept per process
// (a random pool, say) records it and starts afresh when it differs: a child that went on from
// its parent's copy would repeat the parent's output. Any thread may call it; it costs one load.
unsigned ForkGeneration();

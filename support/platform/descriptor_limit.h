// The number of descriptors the process may hold. A program that holds a connection for each of
// thousands of callers raises its own limit to what the system allows (the soft limit up to the
// hard one), once, at its start.
#pragma once

// Raises the soft limit on open descriptors to the hard limit. Returns the soft limit in force
// afterwards (the old one when the system refused), clamped to int; 0 when it cannot be read.
// Any thread, but meant for the start.
int RaiseDescriptorLimit();

// The soft limit on open descriptors, clamped to int; 0 when it cannot be read. Any thread.
int DescriptorLimit();

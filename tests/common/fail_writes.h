// Test helper: a fault seam for the positional file writes that the database files use. While a
// FailWritesAfter lives, every positional write fails (ENOSPC) once `allowed` more writes have
// succeeded, and keeps failing until the object goes; reads are untouched. Tests use it to stop a
// database operation after any chosen write, as a crash or a full disk would.
// Not thread-safe: one at a time, on the test's own thread.
#pragma once

class FailWritesAfter {
 public:
  explicit FailWritesAfter(int allowed);
  ~FailWritesAfter();
  FailWritesAfter(const FailWritesAfter&) = delete;
  FailWritesAfter& operator=(const FailWritesAfter&) = delete;

  // Writes that succeeded since the object was made (the ones counted against `allowed`).
  int Used() const;
};

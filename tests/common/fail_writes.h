// Test helper: a fault seam for the positional file writes that the database files use. While a
// FailWritesAfter lives, positional writes fail (ENOSPC) once `allowed` more writes have
// succeeded; reads are untouched. Tests use it to stop a database operation after any chosen
// write, as a crash or a full disk would, or to fail one chosen write.
// Not thread-safe: one at a time, on the test's own thread.
#pragma once

class FailWritesAfter {
 public:
  // After `allowed` writes, `failing` writes fail and later ones succeed again; a negative
  // `failing` (the default) fails every later write until the object goes.
  explicit FailWritesAfter(int allowed, int failing = -1);
  ~FailWritesAfter();
  FailWritesAfter(const FailWritesAfter&) = delete;
  FailWritesAfter& operator=(const FailWritesAfter&) = delete;

  // Writes that succeeded, and writes that were made to fail, since the object was made.
  int Used() const;
  int WritesFailed() const;
};

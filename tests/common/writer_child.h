// Test helper: a writer of files in a child process that the file layer's seam stops at its first
// write, with what it made before that write (a temporary file beside its target) in place:
// killed there (a writer that dies midway, as a kill or a power cut leaves it) or held there until
// the test lets it go on (a writer that is alive). The child runs the test's work and ends with
// _exit, which runs no destructor of the test's objects.
#pragma once

#include <sys/types.h>

#include <functional>

// Runs `work` in a child process killed (SIGKILL) at its first write through the file layer.
// Fails the running test unless the child died there.
void RunKilledAtFirstWrite(const std::function<void()>& work);

// A child process running `work`, which stands still at its first write through the file layer
// until Release.
class WriterHeldAtFirstWrite {
 public:
  explicit WriterHeldAtFirstWrite(const std::function<bool()>& work);
  // Releases the child and reaps it when the test has not.
  ~WriterHeldAtFirstWrite();
  WriterHeldAtFirstWrite(const WriterHeldAtFirstWrite&) = delete;
  WriterHeldAtFirstWrite& operator=(const WriterHeldAtFirstWrite&) = delete;

  // Lets the child go on and waits for it. True when `work` returned true there.
  bool ReleaseAndSucceeded();

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

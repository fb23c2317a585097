/*
 * Forks children whose file layer has its write call swapped, so that a test can look at the disk
 * as it stands before a writer's first write. The swap is made after the fork, in the child's own
 * memory, so the parent's file calls stay as they were. One path kills the child inside the write
 * and checks the signal; the other blocks it on a pipe, and the child's exit code carries the
 * result of the work back to the parent.
 */
#include "tests/common/writer_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/platform/sys_file_calls.h"

namespace {

int64_t DieOnWrite(int, const void*, size_t) {
  raise(SIGKILL);
  return -1;
}

// The child's end of the pipe whose closing lets a held writer go on.
int gHoldFd = -1;

// Nothing is ever sent through the pipe: the read returns 0 once the parent closes its end. Later
// writes pass straight through, since the pipe stays at end of file.
int64_t WaitOnWrite(int fd, const void* buffer, size_t length) {
  char go = 0;
  (void)!read(gHoldFd, &go, 1);
  return SysFileRealCalls().write(fd, buffer, length);
}

}  // namespace

void RunKilledAtFirstWrite(const std::function<void()>& work) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SysFileCalls dying = SysFileRealCalls();
    dying.write = &DieOnWrite;
    SysFileSetCalls(&dying);
    work();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer did not die midway";
}

WriterHeldAtFirstWrite::WriterHeldAtFirstWrite(const std::function<bool()>& work) {
  int hold[2];
  if (pipe(hold) != 0) {
    ADD_FAILURE() << "no pipe for the held writer";
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    // The child must drop its own copy of the write end, or its read would never see end of file
    // after the parent closes the other copy.
    close(hold[1]);
    gHoldFd = hold[0];
    SysFileCalls waiting = SysFileRealCalls();
    waiting.write = &WaitOnWrite;
    SysFileSetCalls(&waiting);
    _exit(work() ? 0 : 1);
  }
  close(hold[0]);
  release_ = hold[1];
  if (child_ < 0) ADD_FAILURE() << "no child for the held writer";
}

WriterHeldAtFirstWrite::~WriterHeldAtFirstWrite() { (void)ReleaseAndSucceeded(); }

bool WriterHeldAtFirstWrite::ReleaseAndSucceeded() {
  if (release_ >= 0) close(release_);
  release_ = -1;
  // Covers a failed pipe or fork and a second call, such as the destructor's after the test has
  // released the child: child_ is -1 then and there is nothing to reap.
  if (child_ <= 0) return false;
  int status = 0;
  const bool reaped = waitpid(child_, &status, 0) == child_;
  child_ = -1;
  return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

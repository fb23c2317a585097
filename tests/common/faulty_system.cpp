/*
 * Passes the file calls on to the real ones unless the static fields of FaultySystem ask for a
 * fault. The constructor clears those fields before it installs the table, so a test sets its
 * faults after making the object.
 */
#include "tests/common/faulty_system.h"

#include <cerrno>

namespace {

int64_t FaultyRead(int fd, void* buffer, size_t length) {
  return SysFileRealCalls().read(fd, buffer, length);
}

int64_t FaultyWrite(int fd, const void* buffer, size_t length) {
  if (FaultySystem::writeBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  // With a budget of 10, a 16-byte write becomes a short write of at most 10; once the budget is
  // used up, the next fails.
  if (FaultySystem::writeBudget > 0 && static_cast<int64_t>(length) > FaultySystem::writeBudget) {
    length = static_cast<size_t>(FaultySystem::writeBudget);
  }
  int64_t done = SysFileRealCalls().write(fd, buffer, length);
  if (done > 0 && FaultySystem::writeBudget > 0) FaultySystem::writeBudget -= done;
  return done;
}

int FaultyFsync(int fd) {
  if (FaultySystem::failFsync) {
    errno = EIO;
    return -1;
  }
  return SysFileRealCalls().fsync(fd);
}

int FaultyClose(int fd) {
  // The real close runs first, so the descriptor is not left open when a failure is reported.
  int result = SysFileRealCalls().close(fd);
  if (FaultySystem::failClose) {
    errno = EIO;
    return -1;
  }
  return result;
}

const SysFileCalls kFaultyCalls = {FaultyRead, FaultyWrite, FaultyFsync, FaultyClose};

}  // namespace

FaultySystem::FaultySystem() {
  writeBudget = -1;
  failFsync = false;
  failClose = false;
  previous_ = SysFileSetCalls(&kFaultyCalls);
}

FaultySystem::~FaultySystem() {
  SysFileSetCalls(previous_ == &SysFileRealCalls() ? nullptr : previous_);
  writeBudget = -1;
  failFsync = false;
  failClose = false;
}

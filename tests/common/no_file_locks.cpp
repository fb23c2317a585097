/*
 * Swaps in a lock call that counts and refuses each request with the chosen errno, until
 * destruction restores the previous one.
 */
#include "tests/common/no_file_locks.h"

#include <cerrno>

namespace {

int gError = 0;
int gRefused = 0;

int RefuseLock(int, int) {
  ++gRefused;
  errno = gError;
  return -1;
}

}  // namespace

NoFileLocks::NoFileLocks(int error) {
  gError = error;
  gRefused = 0;
  previous_ = SetFileLockCall(&RefuseLock);
}

NoFileLocks::~NoFileLocks() { SetFileLockCall(previous_); }

int NoFileLocks::Refused() { return gRefused; }

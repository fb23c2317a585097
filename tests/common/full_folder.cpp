/*
 * Charges written bytes to a budget, but only for descriptors whose path lies below the chosen
 * folder. Each write looks that path up through /proc/self/fd, since the call receives only a
 * descriptor. The constructor fills the shared state before it installs the table, so no write
 * meets a half-set folder or budget.
 */
#include "tests/common/full_folder.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <string>

namespace {

std::string gFolder;  // set before the calls are installed, read only while they are
std::atomic<int64_t> gLeft{0};
std::atomic<int> gRefused{0};
int gError = ENOSPC;

bool InFolder(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
  if (length <= 0) return false;
  const std::string path(target, static_cast<size_t>(length));
  // The added slash keeps /tmp/ab from matching the folder /tmp/a.
  return path.compare(0, gFolder.size() + 1, gFolder + "/") == 0;
}

int64_t WriteUntilFull(int fd, const void* buffer, size_t length) {
  if (!InFolder(fd)) return SysFileRealCalls().write(fd, buffer, length);
  int64_t left = gLeft.load();
  if (left <= 0) {
    ++gRefused;
    errno = gError;
    return -1;
  }
  // With 5 bytes left, an 8-byte write is cut to 5; once those are written, the next is refused.
  const size_t taken = static_cast<int64_t>(length) < left ? length : static_cast<size_t>(left);
  const int64_t done = SysFileRealCalls().write(fd, buffer, taken);
  if (done > 0) gLeft -= done;
  return done;
}

const SysFileCalls kCalls = {SysFileRealCalls().read, WriteUntilFull, SysFileRealCalls().fsync,
                             SysFileRealCalls().close};

}  // namespace

FullFolder::FullFolder(const std::string& folder, int64_t budget, int error) {
  // The system names an open file by its real path.
  char* real = ::realpath(folder.c_str(), nullptr);
  // A path that cannot be resolved is used as given; free accepts the null pointer.
  gFolder = real != nullptr ? real : folder;
  std::free(real);
  gError = error;
  gLeft = budget;
  gRefused = 0;
  previous_ = SysFileSetCalls(&kCalls);
}

FullFolder::~FullFolder() {
  SysFileSetCalls(previous_ == &SysFileRealCalls() ? nullptr : previous_);
}

int FullFolder::Refused() { return gRefused.load(); }

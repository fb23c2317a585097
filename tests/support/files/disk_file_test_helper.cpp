/*
 * Supplies tests with scratch folders, whole-file reads and writes, and a system-call table that
 * fails on demand. Constructing a FaultySystem resets the fault fields and installs kFaultyCalls;
 * destroying it puts the earlier table back. The write, fsync and close of that table look at the
 * static fields at each call, so a test sets them after construction.
 */
#include "disk_file_test_helper.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace disk_file_testing {

ScratchFolder::ScratchFolder() {
  std::random_device seed;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path candidate = base / ("quorin-diskfile-" + std::to_string(seed()));
    // False means the name is already taken, so another is drawn; other errors throw and end the
    // loop.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, so a dangling link still counts as present.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

namespace {

int64_t FaultyRead(int fd, void* buffer, size_t length) {
  return SysFileRealCalls().read(fd, buffer, length);
}

int64_t FaultyWrite(int fd, const void* buffer, size_t length) {
  if (FaultySystem::writeBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  // With a budget of 9, a 20-byte write is cut to 9 and the next one gets ENOSPC.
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
  // The descriptor is really closed first, so a simulated failure does not leave it open.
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
  // The real table is restored by passing null, not its address.
  SysFileSetCalls(previous_ == &SysFileRealCalls() ? nullptr : previous_);
  writeBudget = -1;
  failFsync = false;
  failClose = false;
}

}  // namespace disk_file_testing

// Counts the reads, writes and position look-ups the file layer asks the system for, while alive.
// One at a time; the calls themselves go through to the system.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "support/platform/sys_file_calls.h"

class FileCallCounter {
 public:
  FileCallCounter() : previous_(SysFileSetCalls(&calls_)) {
    reads = 0;
    writes = 0;
    seeks = 0;
  }
  ~FileCallCounter() { SysFileSetCalls(previous_); }
  FileCallCounter(const FileCallCounter&) = delete;
  FileCallCounter& operator=(const FileCallCounter&) = delete;

  static inline std::atomic<int> reads{0};
  static inline std::atomic<int> writes{0};
  static inline std::atomic<int> seeks{0};

 private:
  static int64_t Read(int fd, void* buffer, size_t length) {
    ++reads;
    return SysFileRealCalls().read(fd, buffer, length);
  }
  static int64_t Write(int fd, const void* buffer, size_t length) {
    ++writes;
    return SysFileRealCalls().write(fd, buffer, length);
  }
  static int64_t Seek(int fd, int64_t offset, int whence) {
    ++seeks;
    return SysFileRealSeek(fd, offset, whence);
  }
  SysFileCalls calls_{Read, Write, SysFileRealCalls().fsync, SysFileRealCalls().close, Seek};
  const SysFileCalls* previous_;
};

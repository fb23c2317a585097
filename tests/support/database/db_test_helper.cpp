#include "db_test_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "support/platform/positional_io.h"

namespace {
std::atomic<int> gScratchCounter{0};
int gWritesLeft = 0;

int64_t FailingPwrite(int fd, const void* buffer, size_t length, int64_t offset) {
  if (gWritesLeft <= 0) {
    errno = ENOSPC;
    return -1;
  }
  --gWritesLeft;
  return PositionalIoRealCalls().pwrite(fd, buffer, length, offset);
}

const PositionalIoCalls kFailingCalls = {
    [](int fd, void* buffer, size_t length, int64_t offset) {
      return PositionalIoRealCalls().pread(fd, buffer, length, offset);
    },
    FailingPwrite};
}  // namespace

ScratchDir::ScratchDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name()
                                     : std::string("db");
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path_ = std::filesystem::path(::testing::TempDir()) /
          ("quorin_db_" + name + "_" + std::to_string(gScratchCounter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint64_t Get64(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

void Put64(std::vector<uint8_t>* bytes, size_t offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes->at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void Put32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void Poke64(const std::string& path, size_t offset, uint64_t value) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  Put64(&bytes, offset, value);
  WriteBytes(path, bytes);
}

void Poke32(const std::string& path, size_t offset, uint32_t value) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  Put32(&bytes, offset, value);
  WriteBytes(path, bytes);
}

FailWritesAfter::FailWritesAfter(int allowed) {
  gWritesLeft = allowed;
  PositionalIoSetCalls(&kFailingCalls);
}

FailWritesAfter::~FailWritesAfter() { PositionalIoSetCalls(nullptr); }

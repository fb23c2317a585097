/*
 * Gives a test a private folder and small helpers to read, write and inspect files. The
 * constructor makes the folder, tests fill it through the free functions, and the destructor
 * clears it away. A failed creation, read or stat shows as an empty path, an empty result or 0.
 */
#include "tests/common/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("test");
  // Parameterised tests have '/' in their names, which would make the pattern point into folders
  // that do not exist.
  std::replace(name.begin(), name.end(), '/', '_');
  std::string pattern = (fs::temp_directory_path() / ("quorin-" + name + "-XXXXXX")).string();
  // mkdtemp overwrites the six X in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // A test may have taken rights away from the folder or below it; give them back so that
  // everything can go.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added before the iterator steps on, since that step opens the folder. Links are
    // left out because the permission change would follow them to their target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Names() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(path_, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory lists its entries in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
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

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

unsigned ModeBits(const std::string& path) {
  struct stat status {};
  // The mask drops the file type: 0100644 becomes 0644.
  return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

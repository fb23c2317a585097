/*
 * Gives each start-up test a scratch home, start folder and program folder, and runs
 * InitApplication against them with a prepared environment. Start fills in the usual folders and
 * StartWith builds the argument vector. Start-up changes the process's working folder, so the
 * fixture saves it and puts it back.
 */
#include "startup_fixture.h"
#include "tests/common/std_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

// Test names may hold only letters, digits and underscores, so "only one" becomes "only_one".
// Names that differ only in punctuation would collide.
std::string CaseName(const char* text) {
  std::string name(text);
  for (char& c : name) {
    // isalnum is undefined for negative values, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Uses lstat, so a link reports its own mode. A failure gives -1, which equals no mode.
int ModeOf(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

// A root that is missing gives an empty list, not an exception.
std::vector<std::string> TreeBelow(const std::string& root) {
  std::vector<std::string> entries;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    entries.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> OpenDescriptorTargets() {
  std::vector<std::string> targets;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
    // A descriptor may vanish during the listing; a successful call clears the error again.
    const fs::path target = fs::read_symlink(entry.path(), ignored);
    // The listing's own descriptor is gone by the time anyone compares.
    if (!ignored && target.string().rfind("/proc/", 0) != 0) targets.push_back(target.string());
  }
  std::sort(targets.begin(), targets.end());
  return targets;
}

// The root is made canonical because the tests compare paths as text with the resolved working
// folder.
StartupTest::StartupTest() : root_(fs::canonical(scratch_.Path()).string()) {
  before_ = fs::current_path();
  for (const char* folder : {"home", "start", "bin"}) fs::create_directory(At(folder));
  WriteWhole(At("bin/quorin"), "");
  environment_.Set("HOME", At("home"));
}

StartupTest::~StartupTest() { fs::current_path(before_); }

std::unique_ptr<AppGlobals> StartupTest::Start(const std::vector<std::string>& arguments) {
  return StartWith(arguments, At("start"), At("bin/quorin"));
}

std::unique_ptr<AppGlobals> StartupTest::StartWith(const std::vector<std::string>& arguments,
                                                   const std::string& startFolder,
                                                   const std::string& executable) {
  std::vector<const char*> argv = {"quorin"};
  // These pointers borrow from the arguments, which outlive the call.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // The closing null is not counted: two arguments make four entries and a count of 3.
  argv.push_back(nullptr);
  const StartupInputs inputs{environment_, vqString(executable.c_str()),
                             vqString(startFolder.c_str())};
  return InitApplication(static_cast<int>(argv.size() - 1), argv.data(), inputs, print_);
}

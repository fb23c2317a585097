#include "tests/common/recording_programs.h"

#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "tests/common/wait_until.h"

namespace fs = std::filesystem;

namespace {

// `text` in single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Records end in this; the name before it is the program's, then a dot and mktemp's letters.
constexpr const char* kRecordSuffix = ".run";

// Sets the environment variable `name` to `value` while it lives; the old value (or none) comes
// back when it goes.
class EnvironmentWhile {
 public:
  EnvironmentWhile(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    hadValue_ = old != nullptr;
    if (hadValue_) oldValue_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentWhile() {
    if (hadValue_) {
      setenv(name_, oldValue_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentWhile(const EnvironmentWhile&) = delete;
  EnvironmentWhile& operator=(const EnvironmentWhile&) = delete;

 private:
  const char* name_;
  bool hadValue_ = false;
  std::string oldValue_;
};

}  // namespace

RecordingPrograms::RecordingPrograms() {
  bin_ = folder_.File("bin");
  records_ = folder_.File("runs");
  std::error_code ignored;
  fs::create_directories(bin_, ignored);
  fs::create_directories(records_, ignored);
  const char* path = getenv("PATH");
  hadPath_ = path != nullptr;
  if (hadPath_) oldPath_ = path;
  setenv("PATH", bin_.c_str(), 1);
}

RecordingPrograms::~RecordingPrograms() {
  if (hadPath_) {
    setenv("PATH", oldPath_.c_str(), 1);
  } else {
    unsetenv("PATH");
  }
}

std::string RecordingPrograms::Add(const std::string& name, int exitCode, double sleepSeconds) {
  const std::string file = bin_ + "/" + name;
  std::ostringstream script;
  // The stand-in finds its own tools on the system's PATH, not on the test's. Its output goes
  // nowhere, so that one still sleeping after its test cannot hold the test's output open.
  script << "#!/bin/sh\n"
         << "PATH=/usr/bin:/bin\n"
         << "exec </dev/null >/dev/null 2>&1\n"
         << "record=$(mktemp " << Quoted(records_ + "/" + name + ".XXXXXX") << ") || exit 125\n"
         << "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
         << " > \"$record\"\n"
         << "mv \"$record\" \"$record" << kRecordSuffix << "\"\n";
  if (sleepSeconds > 0) script << "sleep " << sleepSeconds << "\n";
  script << "exit " << exitCode << "\n";
  // Written beside and renamed, so that a run never finds half a script.
  const std::string temp = file + ".new";
  WriteWhole(temp, script.str());
  std::error_code ignored;
  fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace, ignored);
  fs::rename(temp, file, ignored);
  return file;
}

std::string RecordingPrograms::AddDesktopViewer() {
  // One desktop folder for the whole program, left in place until it ends.
  static ScratchFolder desktop;
  static const bool prepared = [] {
    const std::string data = desktop.File("data");
    const std::string config = desktop.File("config");
    std::error_code ignored;
    fs::create_directories(data + "/applications", ignored);
    fs::create_directories(config, ignored);
    std::string types;
    std::string defaults = "[Default Applications]\n";
    for (const char* type : kDesktopViewerTypes) {
      types += std::string(type) + ";";
      defaults += std::string(type) + "=" + kDesktopViewer + ".desktop\n";
    }
    WriteWhole(data + "/applications/" + kDesktopViewer + ".desktop",
               std::string("[Desktop Entry]\nType=Application\nName=Document viewer\nExec=") +
                   kDesktopViewer + " %f\nMimeType=" + types + "\n");
    WriteWhole(data + "/applications/unstartable-viewer.desktop",
               std::string("[Desktop Entry]\nType=Application\nName=") + kUnstartableName +
                   "\nExec=" + kDesktopViewer + " %f\nPath=" + desktop.File(kMissingFolderName) +
                   "\nMimeType=" + kUnstartableType + ";\n");
    defaults += std::string(kUnstartableType) + "=unstartable-viewer.desktop\n";
    WriteWhole(config + "/mimeapps.list", defaults);
    // GLib reads each of its user folders once, at its first use, and keeps it: they are this
    // folder's for that use alone. The runtime folder (where the desktop's message bus would be
    // found; without XDG_RUNTIME_DIR GLib makes a cache folder in the home for it) holds none,
    // so a launch tells no bus about itself.
    const EnvironmentWhile dataHome("XDG_DATA_HOME", data);
    const EnvironmentWhile configHome("XDG_CONFIG_HOME", config);
    const EnvironmentWhile cacheHome("XDG_CACHE_HOME", desktop.File("cache"));
    const EnvironmentWhile runtime("XDG_RUNTIME_DIR", desktop.File("runtime"));
    (void)g_get_user_data_dir();
    (void)g_get_user_config_dir();
    (void)g_get_user_cache_dir();
    (void)g_get_user_runtime_dir();
    return true;
  }();
  (void)prepared;
  return Add(kDesktopViewer);
}

void RecordingPrograms::Remove(const std::string& name) {
  std::error_code ignored;
  fs::remove(bin_ + "/" + name, ignored);
}

std::vector<RecordingPrograms::Run> RecordingPrograms::Runs(const std::string& name) const {
  std::vector<std::pair<fs::file_time_type, Run>> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(records_, ignored)) {
    std::string file = entry.path().filename().string();
    const std::string suffix = kRecordSuffix;
    if (file.size() <= suffix.size() ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    file.erase(file.size() - suffix.size());
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) continue;
    Run run;
    run.program = file.substr(0, dot);
    if (!name.empty() && run.program != name) continue;
    std::istringstream lines(ReadWhole(entry.path().string()));
    std::string line;
    if (std::getline(lines, line)) run.path = line;
    while (std::getline(lines, line)) run.args.push_back(line);
    found.emplace_back(fs::last_write_time(entry.path(), ignored), std::move(run));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Run> runs;
  for (auto& one : found) runs.push_back(std::move(one.second));
  return runs;
}

bool RecordingPrograms::WaitForRuns(const std::string& name, size_t count, int64_t limitMs) const {
  return WaitUntil([&] { return Runs(name).size() >= count; }, limitMs);
}

// Shared by the start-up tests: a home, a start folder and the program's bin folder in a scratch
// folder, start-up run on them with an environment of the test's own, and the working folder put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/environment_view.h"
#include "app/print_settings.h"
#include "app/startup.h"
#include "tests/common/scratch_folder.h"

std::string Text(const vqString& text);
// `text` with every character but letters and digits made '_' (a case name for the test list).
std::string CaseName(const char* text);
// The permission bits of `path` (its own, not a link's target); -1 when it is missing.
int ModeOf(const std::string& path);
// Every file and folder below `root`, relative to it, sorted.
std::vector<std::string> TreeBelow(const std::string& root);
// What the process's descriptors refer to, sorted.
std::vector<std::string> OpenDescriptorTargets();

class StartupTest : public ::testing::Test {
 protected:
  // root/home (HOME, the only variable set), root/start (the start folder) and root/bin/quorin
  // (the executable); `root` is the scratch folder with every link resolved.
  StartupTest();
  ~StartupTest() override;

  // Start-up with `arguments` after the program's name, into print_.
  std::unique_ptr<AppGlobals> Start(const std::vector<std::string>& arguments = {});
  // The same with a start folder and executable path of the test's choice.
  std::unique_ptr<AppGlobals> StartWith(const std::vector<std::string>& arguments,
                                        const std::string& startFolder,
                                        const std::string& executable);

  // `relative` below root.
  std::string At(const std::string& relative) const { return root_ + "/" + relative; }
  // Where the first start on this home puts things: the application-data folder (also the base
  // folder, the home having no documents folder) and the default configuration file.
  std::string AppData() const { return At("home/.config/Quorin"); }
  std::string DefaultIni() const { return AppData() + "/quorin.ini"; }

  ScratchFolder scratch_;
  std::string root_;
  FixedEnvironment environment_;
  PrintSettings print_;

 private:
  std::filesystem::path before_;
};

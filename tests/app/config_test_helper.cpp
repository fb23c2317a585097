/*
 * Builds a program state with its folders below a scratch folder, then applies configuration text
 * to it by way of a real file and profile.
 */
#include "tests/app/config_test_helper.h"
#include "tests/common/std_text.h"

#include <gtest/gtest.h>

ConfiguredApp::ConfiguredApp(const ScratchFolder& scratch)
    : scratch_(scratch), home_(scratch.File("home")), app_(std::make_unique<AppGlobals>()) {
  app_->SetDefaults();
  app_->appDataFolder = scratch.File("appdata").c_str();
  app_->userFolder = home_.c_str();
  app_->SetBaseFolder(app_->userFolder);
  app_->BuildFilePaths();
}

std::string ConfiguredApp::Expand(const std::string& pattern) const {
  std::string result;
  // Each "@" is replaced wherever it stands, so one text can hold several paths but no literal
  // "@".
  for (char c : pattern) {
    if (c == '@') {
      result += scratch_.Path();
    } else {
      result += c;
    }
  }
  return result;
}

PrintKeys ConfiguredApp::Apply(const std::string& text) {
  const std::string path = scratch_.File("quorin.ini");
  WriteWhole(path, Expand(text));
  vqProfile profile;
  // A failed open is recorded, but the profile is still applied.
  EXPECT_EQ(profile.Open(path.c_str()), 1) << path;
  return ApplyConfiguration(*app_, profile);
}

// Shared by the tests of the preferences' plain code: a core AppGlobals whose configuration file,
// application-data folder and profile folder lie in a scratch folder, with its reports and
// message boxes recorded, a fixed environment for "~", and the test's thread as the GUI thread of
// the commits' rewrites.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/environment_view.h"
#include "dialogs/preference_values.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/manual_poster.h"
#include "tests/common/std_text.h"
#include "windows_common/config_rewrite_worker.h"
#include "windows_common/gui_dispatcher.h"

class PreferenceTest : public ::testing::Test {
 protected:
  // Defaults; the application-data folder "appdata" (holding the configuration file, made
  // empty, and the credential files) and the profile folder "home" with its tree; the recorder
  // as the windows; message boxes recorded; $HOME the folder "user".
  PreferenceTest();
  ~PreferenceTest() override;

  // The texts every message box was given so far (message and both extra parts joined).
  static std::vector<std::string> Boxes();
  static void ClearBoxes();

  // What the panel would show now.
  PreferenceValues Shown() const { return StoredPreferenceValues(*app_); }
  // What the panel would show with both credential files to be remembered anew (neither is
  // remembered now): a mail account and a new session key.
  PreferenceValues RememberingBoth() {
    app_->rememberMailUsername = 0;
    app_->rememberEncryptionKey = 0;
    PreferenceValues values = Shown();
    values.rememberMail = 1;
    values.mailUser = "bob";
    values.mailPassword = "mail password";
    values.rememberKey = 1;
    values.sessionKey = "the new session key";
    return values;
  }
  // A whole commit with the fixed environment, as the panel makes it: StartPreferenceCommit, then
  // the dispatcher's queue run until the outcome has come. Its `applied`, or 0 when refused.
  int Commit(const PreferenceValues& values);

  std::string IniPath() const { return Text(app_->iniPath); }
  std::string Ini() const { return ReadWhole(IniPath()); }

  ScratchFolder scratch_;
  FixedEnvironment environment_;
  RecordingWindows windows_;  // outlives app_
  std::unique_ptr<AppGlobals> app_;
  ManualPoster poster_;
  GuiDispatcher dispatcher_{poster_.Poster()};
  ConfigRewriteWorker rewriter_{dispatcher_};
};

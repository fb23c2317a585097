// Where a received file lands: in the downloads folder start-up chose, whatever the working folder
// is by the time the file arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/environment_view.h"
#include "app/print_settings.h"
#include "app/startup.h"
#include "tests/common/scratch_folder.h"
#include "transfer_side_helper.h"

namespace {

namespace fs = std::filesystem;

// Start-up without HOME (the account's home from the user database instead), then the working
// folder moves (as File > Save once moved it): the file still arrives below the account's home.
TEST(TransferFolderTest, AReceivedFileLandsInTheDownloadsFolderStartUpChoseWithoutAHome) {
  ScratchFolder scratch;
  const std::string root = fs::canonical(scratch.Path()).string();
  for (const char* folder : {"account", "bin", "start", "elsewhere"}) {
    fs::create_directory(root + "/" + folder);
  }
  WriteWhole(root + "/bin/quorin", "");
  FixedEnvironment environment;  // HOME unset
  environment.SetAccountHome(root + "/account");
  PrintSettings print;
  const fs::path before = fs::current_path();
  std::vector<const char*> argv = {"quorin", nullptr};
  const StartupInputs inputs{environment, vqString((root + "/bin/quorin").c_str()),
                             vqString((root + "/start").c_str())};
  std::unique_ptr<AppGlobals> started = InitApplication(1, argv.data(), inputs, print);
  ASSERT_NE(started, nullptr);

  TransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.sender.StartSending();
  pair.receiver.app.SetShared(pair.receiver.app.downloadsFolder, started->downloadsFolder);
  const std::vector<uint8_t> content = Pattern(5000, 3);
  const std::string sent = pair.sender.MakeFile("data.bin", content);
  fs::current_path(root + "/elsewhere");
  const TransferRun run = RunTransfer(pair, {sent});
  fs::current_path(before);

  EXPECT_EQ(run.down.end, 1);
  EXPECT_TRUE(ReadBytes(root + "/account/.config/Quorin/downloads/data.bin") == content);
  EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
  EXPECT_TRUE(fs::is_empty(root + "/start"));
}

}  // namespace

#include "app/banner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "tests/common/faulty_system.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

namespace {

using Kind = RecordingWindows::Kind;
using Strings = std::vector<std::string>;

const std::string kDefault =
    "**WARNING**WARNING**WARNING**\n"
    "\n"
    "You have accessed a private chat server that contains private\n"
    "information. If you are not authorized to access this computer system\n"
    "terminate your connection now. All violators will be prosecuted to the\n"
    "full extent of the law.\n"
    "\n"
    "**WARNING**WARNING**WARNING**\n";

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
    app_.configFolder = vqString(folder_.Path().c_str());
    app_.bannerPath = vqString(Path().c_str());
  }

  std::string Path() const { return folder_.File("warning.txt"); }
  std::string Banner() const { return app_.CopyShared(app_.bannerText).c_str(); }
  // The status-window lines, each without its time stamp ("...: ").
  Strings Reports() const {
    Strings texts;
    for (const std::string& call : windows_.Texts(Kind::kStatusLine)) {
      size_t start = 0;
      while (start <= call.size()) {
        size_t end = call.find("\r\n", start);
        if (end == std::string::npos) end = call.size();
        const std::string line = call.substr(start, end - start);
        const size_t colon = line.find(": ");
        if (!line.empty())
          texts.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
        start = end + 2;
      }
    }
    return texts;
  }

  RecordingWindows windows_;
  AppGlobals app_;
  ScratchFolder folder_;
};

TEST_F(BannerTest, TheDefaultBannerIsItsEightLines) {
  vqString text("old");
  BuildDefaultBanner(text);
  EXPECT_EQ(std::string(text.c_str()), kDefault);
}

TEST_F(BannerTest, NoFileGivesTheDefaultSilently) {
  app_.SetShared(app_.bannerText, "stale");
  EXPECT_EQ(LoadBanner(app_, 0), 0);
  EXPECT_EQ(Banner(), kDefault);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(BannerTest, AFileIsReadFramedLineByLine) {
  const std::string line300(300, 'x');
  struct Case {
    const char* name;
    std::string file;
    std::string banner;
  };
  const Case cases[] = {
      {"crlf lines", "Hello\r\nWorld\r\n", "\nHello\nWorld\n\n"},
      {"lf lines", "Hello\nWorld\n", "\nHello\nWorld\n\n"},
      {"no final line end", "Hello\nWorld", "\nHello\nWorld\n\n"},
      {"empty file", "", "\n\n"},
      {"blank lines kept", "a\n\nb\n", "\na\n\nb\n\n"},
      {"300 characters", line300 + "\n",
       "\n" + std::string(254, 'x') + "\n" + std::string(46, 'x') + "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWhole(Path(), c.file);
    EXPECT_EQ(LoadBanner(app_, 0), 1);
    EXPECT_EQ(Banner(), c.banner);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(BannerTest, AnOverlongFileIsCutToTheLimitWithOneReport) {
  std::string file;
  for (int i = 0; i < 100; ++i) file += std::string(40, 'a' + i % 26) + "\r\n";
  WriteWhole(Path(), file);
  EXPECT_EQ(LoadBanner(app_, 0), 1);
  const std::string banner = Banner();
  ASSERT_EQ(banner.size(), kBannerLimit);
  EXPECT_EQ(banner.back(), '\n');
  // The first 1496 characters of the framed text, then the closing line end.
  std::string framed = "\n";
  for (int i = 0; i < 100; ++i) framed += std::string(40, 'a' + i % 26) + "\n";
  EXPECT_EQ(banner, framed.substr(0, kBannerLimit - 1) + "\n");
  EXPECT_EQ(Reports(), Strings{"Warning banner size limit exceeded"});

  // A smaller limit through the reader itself.
  vqString target;
  EXPECT_EQ(ReadBannerFile(app_, 0, vqString(Path().c_str()), target, 10), 1);
  EXPECT_EQ(std::string(target.c_str()), framed.substr(0, 9) + "\n");
}

// Whatever sits at the path, nothing waits on it: the default goes out and the user learns why.
TEST_F(BannerTest, AFolderOrFifoAtThePathGivesTheDefaultWithAReport) {
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  EXPECT_EQ(LoadBanner(app_, 0), 0);
  EXPECT_EQ(Banner(), kDefault);
  const Strings expected = {"Banner file error " + Path(), "A default warning banner will be sent"};
  EXPECT_EQ(Reports(), expected);

  windows_.Clear();
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  ASSERT_EQ(::mkdir(Path().c_str(), 0700), 0);
  EXPECT_EQ(LoadBanner(app_, 0), 0);
  EXPECT_EQ(Banner(), kDefault);
  EXPECT_EQ(Reports(), expected);
}

// Reading frames the text and writing drops the frame, so a round trip neither grows nor changes
// the banner (it once gained two line feeds per round until the limit ate the real text).
TEST_F(BannerTest, LoadWriteLoadGivesTheSameBanner) {
  for (const std::string& file :
       {std::string("Hello\r\nWorld\r\n"), std::string(""), std::string("\n\nspaced\n\n")}) {
    SCOPED_TRACE(file);
    WriteWhole(Path(), file);
    ASSERT_EQ(LoadBanner(app_, 0), 1);
    const std::string first = Banner();
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(WriteBanner(app_), 1);
      ASSERT_EQ(LoadBanner(app_, 0), 1);
      EXPECT_EQ(Banner(), first);
    }
  }
  // The default, once written, is read back framed, and stays that way.
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  LoadBanner(app_, 0);
  ASSERT_EQ(WriteBanner(app_), 1);
  EXPECT_EQ(ReadWhole(Path()), kDefault);
  LoadBanner(app_, 0);
  ASSERT_EQ(WriteBanner(app_), 1);
  EXPECT_EQ(ReadWhole(Path()), kDefault);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(BannerTest, AnEditedBannerIsWrittenAsItStands) {
  app_.SetShared(app_.bannerText, "Private line.\nKeep out.\n");
  ASSERT_EQ(WriteBanner(app_), 1);
  EXPECT_EQ(ReadWhole(Path()), "Private line.\nKeep out.\n");
  struct stat status;
  ASSERT_EQ(::stat(Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(folder_.Names(), Strings{"warning.txt"});
}

TEST_F(BannerTest, AWriteThatCannotBeginLeavesNothingAndReports) {
  // The configuration folder is a regular file: no file can be made inside it.
  const std::string notAFolder = folder_.File("config");
  WriteWhole(notAFolder, "");
  app_.bannerPath = vqString((notAFolder + "/warning.txt").c_str());
  app_.SetShared(app_.bannerText, "x");
  EXPECT_EQ(WriteBanner(app_), 0);
  EXPECT_EQ(Reports(), (Strings{"Banner file error " + notAFolder + "/warning.txt",
                                "Cannot open file for writing"}));
  EXPECT_EQ(ReadWhole(notAFolder), "");
}

// A write that fails part way keeps the old banner file whole (it used to be deleted, so the next
// start sent the default).
TEST_F(BannerTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string old = "Old banner\n";
  struct Case {
    const char* name;
    int64_t writeBudget;  // bytes written before the disk is full; -1 = no limit
    bool failFsync;
  };
  const Case cases[] = {{"disk full mid-write", 5, false}, {"sync fails", -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows_.Clear();
    WriteWhole(Path(), old);
    app_.SetShared(app_.bannerText, "A new banner that is longer than the space left\n");
    int result = 0;
    {
      FaultySystem faults;
      FaultySystem::writeBudget = c.writeBudget;
      FaultySystem::failFsync = c.failFsync;
      result = WriteBanner(app_);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadWhole(Path()), old);
    EXPECT_EQ(folder_.Names(), Strings{"warning.txt"});
    EXPECT_EQ(Reports(), (Strings{"Banner file error " + Path(), "Cannot write to file"}));
    // The text in memory is kept for another try.
    EXPECT_EQ(Banner(), "A new banner that is longer than the space left\n");
  }
}

// The server thread loads the banner while the preferences replace it: every read is whole.
TEST_F(BannerTest, ALoadRacingAnEditGivesOneOrTheOther) {
  WriteWhole(Path(), "From the file\n");
  const std::string edited(600, 'e');
  std::thread server([&] {
    for (int i = 0; i < 300; ++i) LoadBanner(app_, 1);
  });
  int torn = 0;
  for (int i = 0; i < 300; ++i) {
    app_.SetShared(app_.bannerText, edited.c_str());
    const std::string seen = Banner();
    if (seen != edited && seen != "\nFrom the file\n\n") ++torn;
  }
  server.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace

/*
 * Feeds small configuration files to a ConfiguredApp and checks what each key leaves in
 * AppGlobals. The case table gives a file text, a Probe that says what to read back, and the
 * expected text; Read turns numbers, texts and colours into strings, so that one comparison serves
 * them all. Another test walks ConfigTable() and demands a case for each key, so the two tables
 * have to grow together. The remaining tests cover start-up notices, the cutting of long names,
 * the fixed encryption mode and a file without keys.
 */
#include "app/config_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/config_table.h"
#include "tests/app/config_test_helper.h"

namespace {

using A = AppGlobals;

// Gives the colour as text such as "44,255,0", so one row can check all three parts at once.
// to_string prints decimal digits even when a part is stored as a byte.
std::string RemoteColour(const AppGlobals& app) {
  const Rgb c = app.remoteTextColour;
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}
// A separate function for each colour, because a Probe holds a plain function pointer, which
// cannot carry along the member to read.
std::string LocalColour(const AppGlobals& app) {
  const Rgb c = app.localTextColour;
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}
// The same text form for the background; a row that expects "255,255,255" checks that the default
// white stayed.
std::string BackgroundColour(const AppGlobals& app) {
  const Rgb c = app.backgroundColour;
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

using Probe =
    std::variant<std::atomic<int> AppGlobals::*, vqString AppGlobals::*, std::string (*)(const A&)>;

// Tries the kinds a Probe can hold in turn: get_if gives null unless the variant holds that kind,
// and std::get at the end takes the one kind left. A new kind added to Probe needs its own branch
// before the last line, or std::get throws for it.
std::string Read(const AppGlobals& app, const Probe& probe) {
  if (auto* number = std::get_if<std::atomic<int> AppGlobals::*>(&probe)) {
    // Two steps in one expression: the second star follows get_if's pointer to the stored member
    // pointer, and the first, with the dot, applies that to app.
    return std::to_string((app.**number).load());
  }
  if (auto* text = std::get_if<vqString AppGlobals::*>(&probe)) return Text(app.**text);
  return std::get<std::string (*)(const A&)>(probe)(app);
}

// One configuration file and the value it must lead to. The file may set more keys than the one
// under test, since some rows need a switch or a companion value beside it.
struct KeyCase {
  // Read only by the coverage test, not when the file is applied, so it must name a key that the
  // file really exercises.
  const char* key;   // the key under test
  const char* file;  // the whole configuration file; "@" is the scratch folder
  // What to read back, which need not be the member the key is named after: the WelcomeMessageFile
  // row reads screenName to show that it stays as it was.
  Probe member;
  std::string expected;  // "@" is the scratch folder
};

// Longer than the 254-byte limit, so it must be cut.
const std::string k300(300, 'n');
// Exactly at the limit, so it must stay whole; it is also what the longer name is cut to.
const std::string k254(254, 'n');
// 253 bytes, then a two-byte character across the 254-byte limit.
const std::string kCutTwoByte = std::string(253, 'a') + "\xC3\xA9" + "tail";
// 252 bytes, then a three-byte character across the limit.
const std::string kCutThreeByte = std::string(252, 'a') + "\xE2\x82\xAC" + "tail";
// 254 bytes, then a whole character after the limit.
const std::string kCutAfter = std::string(254, 'a') + "\xC3\xA9";

// Written from the rules of each key, not from the code's table.
const KeyCase kKeyCases[] = {
    {"ScreenName", "ScreenName=Ann Lee", &A::screenName, "Ann Lee"},
    {"ScreenName", "ScreenName=", &A::screenName, ""},
    {"ScreenName", "screenname=Bob", &A::screenName, "Quorin"},  // keys match exactly
    {"WelcomeMessageFile", "WelcomeMessageFile=/tmp/hello.txt", &A::screenName, "Quorin"},
    {"MailServer", "MailServer=smtp.example.org", &A::mailServer, "smtp.example.org"},
    {"ReturnEmailAddress", "ReturnEmailAddress=ann@example.org", &A::returnAddress,
     "ann@example.org"},
    {"MailServerPortNumber", "MailServerPortNumber=0", &A::mailPort, "25"},
    {"MailServerPortNumber", "MailServerPortNumber=1", &A::mailPort, "1"},
    {"MailServerPortNumber", "MailServerPortNumber=65534", &A::mailPort, "65534"},
    {"MailServerPortNumber", "MailServerPortNumber=65535", &A::mailPort, "25"},
    {"MailServerPortNumber", "MailServerPortNumber=587 # submission", &A::mailPort, "587"},
    {"MailServerPortNumber", "MailServerPortNumber=none", &A::mailPort, "25"},
    {"user_ip_address", "user_ip_address=192.0.2.7", &A::userIpAddress, "192.0.2.7"},
    {"time_out_secs", "time_out_secs=0", &A::sessionTimeout, "300"},
    {"time_out_secs", "time_out_secs=1", &A::sessionTimeout, "1"},
    {"time_out_secs", "time_out_secs=-30", &A::sessionTimeout, "300"},
    {"smtp_timeout", "smtp_timeout=0", &A::smtpTimeout, "300"},
    {"smtp_timeout", "smtp_timeout=1", &A::smtpTimeout, "1"},
    {"RememberMailUsername", "RememberMailUsername=yes", &A::rememberMailUsername, "0"},
    {"RememberMailUsername", "RememberMailUsername=true", &A::rememberMailUsername, "1"},
    {"RememberMailUsername", "RememberMailUsername=", &A::rememberMailUsername, "0"},
    {"port_range", "port_range=Ports 2000-3000", &A::portRangeText, "Ports 2000-3000"},
    {"key_range", "key_range=Any key", &A::keyRangeText, "Any key"},
    {"RememberEncryptionKey", "RememberEncryptionKey=yes", &A::rememberEncryptionKey, "0"},
    {"RememberEncryptionKey", "RememberEncryptionKey=TRUE", &A::rememberEncryptionKey, "1"},
    {"AutoLaunch", "AutoLaunch=False", &A::autoLaunch, "0"},
    {"allow_viewable_key_buffer", "allow_viewable_key_buffer=FALSE", &A::allowViewableKey, "0"},
    {"EncryptionMode", "EncryptionMode=3", &A::encryptionMode, "1"},
    {"QuorinRoomServer", "QuorinRoomServer=room.example.org", &A::roomServer,
     "room.example.org"},
    {"QuorinRoomPortNumber", "QuorinRoomPortNumber=1024", &A::roomPort, "49152"},
    {"QuorinRoomPortNumber", "QuorinRoomPortNumber=1025", &A::roomPort, "1025"},
    {"QuorinRoomPortNumber", "QuorinRoomPortNumber=65535", &A::roomPort, "65535"},
    {"QuorinRoomPortNumber", "QuorinRoomPortNumber=65536", &A::roomPort, "49152"},
    {"RememberChatRoomUsername", "RememberChatRoomUsername=no", &A::rememberRoomUsername, "0"},
    {"QuorinPortNumber", "QuorinPortNumber=1024", &A::chatPort, "59152"},
    {"QuorinPortNumber", "QuorinPortNumber=1025", &A::chatPort, "1025"},
    {"QuorinPortNumber", "QuorinPortNumber=65534", &A::chatPort, "65534"},
    {"QuorinPortNumber", "QuorinPortNumber=65535", &A::chatPort, "59152"},
    {"QuorinPortNumber", "QuorinPortNumber=99999999999", &A::chatPort, "59152"},
    {"EnableLogging", "EnableLogging=yes", &A::enableLogging, "0"},
    {"EnableLogging", "EnableLogging=TRUE", &A::enableLogging, "1"},
    {"EnableLogging", "EnableLogging=tRuE", &A::enableLogging, "1"},
    {"EnableAudio", "EnableAudio=no", &A::enableAudio, "1"},
    {"EnableAudio", "EnableAudio=false", &A::enableAudio, "0"},
    {"AudioFile", "AudioFile=/snd/ding.wav", &A::audioFile, "\"/snd/ding.wav\""},
    {"AudioFile", "AudioFile=/snd/my ding.wav/", &A::audioFile, "\"/snd/my ding.wav\""},
    {"AudioFile", "AudioFile=Default", &A::audioFile, "activity.wav"},
    {"PreviousConnectionsDB", "PreviousConnectionsDB=/lists/pc.ihd/", &A::prevConnDbPath,
     "/lists/pc.ihd"},
    {"PreviousConnectionsDB", "PreviousConnectionsDB=DEFAULT", &A::prevConnDbPath,
     "@/home/database/prevconn_db.ihd"},
    {"PreviousConnectionsDB", "PreviousConnectionsDB=", &A::prevConnDbPath,
     "@/home/database/prevconn_db.ihd"},
    {"InvitationDB", "InvitationDB=/lists/ml\\", &A::inviteDbPath, "/lists/ml"},
    {"HelpFileName", "HelpFileName=/doc/help.htm", &A::helpFile, "/doc/help.htm"},
    {"HelpFileName", "HelpFileName=default", &A::helpFile, "index"},
    {"WebBrowser", "WebBrowser=firefox --new-window", &A::webBrowser, "firefox --new-window"},
    {"WebBrowser", "WebBrowser=DEFAULT", &A::webBrowser, "Windows default application"},
    {"MailClient", "MailClient=thunderbird", &A::mailClient, "thunderbird"},
    {"FileManager", "FileManager=/usr/bin/nautilus/", &A::fileManager, "/usr/bin/nautilus"},
    {"OnLineHelpLaunch", "OnLineHelpLaunch=xdg-open", &A::helpLauncher, "xdg-open"},
    {"RememberProgramSettings", "RememberProgramSettings=TRUE", &A::rememberProgramSettings, "1"},
    {"RememberProgramSettings", "RememberProgramSettings=yes", &A::rememberProgramSettings, "0"},
    {"RememberFrameSize", "RememberFrameSize=true", &A::rememberFrameSize, "1"},
    {"ViewToolBar", "ViewToolBar=FALSE", &A::viewToolBar, "0"},
    {"ViewToolBar", "ViewToolBar=no", &A::viewToolBar, "1"},
    {"ToolBarOrientation", "ToolBarOrientation=vertical", &A::toolBarHorizontal, "0"},
    {"ToolBarOrientation", "ToolBarOrientation=Horizontal", &A::toolBarHorizontal, "1"},
    {"AllowUploads", "AllowUploads=false", &A::allowUploads, "0"},
    {"upload_dir", "upload_dir=@/home/", &A::uploadDir, "@/home"},
    {"upload_dir", "upload_dir=@/no/such/folder", &A::uploadDir, "@/home"},
    {"upload_dir", "upload_dir=DEFAULT", &A::uploadDir, "@/home"},
    {"dynamic_font", "dynamic_font=1\nuser_font_name=Mono", &A::userFontSet, "1"},
    {"dynamic_font", "dynamic_font=1", &A::userFontSet, "0"},
    {"dynamic_font", "dynamic_font=0\nuser_font_name=Mono", &A::userFontSet, "0"},
    {"dynamic_rfont_col", "dynamic_rfont_col=1\nuser_rfont_col_red=300\nuser_rfont_col_green=-1",
     &RemoteColour, "44,255,0"},
    {"dynamic_rfont_col", "user_rfont_col_red=9", &RemoteColour, "0,0,255"},
    {"dynamic_lfont_col", "dynamic_lfont_col=7\nuser_lfont_col_blue=257", &LocalColour, "0,0,1"},
    {"dynamic_lfont_col", "dynamic_lfont_col=1\nuser_lfont_col_red=1\nuser_lfont_col_green=2",
     &LocalColour, "1,2,0"},
    {"dynamic_bg_col", "dynamic_bg_col=-1\nuser_bg_col_red=10\nuser_bg_col_green=20\n"
     "user_bg_col_blue=30", &BackgroundColour, "10,20,30"},
    {"dynamic_bg_col", "dynamic_bg_col=0\nuser_bg_col_red=10", &BackgroundColour, "255,255,255"},
    {"mswpDocumentName", "mswpDocumentName=Minutes", &A::printDocumentName, "Minutes"},
    {"ViewStatusWindow", "RememberProgramSettings=TRUE\nViewStatusWindow=false",
     &A::viewStatusWindow, "0"},
    {"ViewRowLabels", "RememberProgramSettings=TRUE\nViewRowLabels=true", &A::viewRowLabels, "1"},
    {"ViewColLabels", "RememberProgramSettings=TRUE\nViewColLabels=FALSE", &A::viewColLabels, "0"},
    {"MainFrameXPosition", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n"
     "MainFrameXPosition=-40", &A::frameX, "-40"},
    {"MainFrameYPosition", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n"
     "MainFrameYPosition=1200", &A::frameY, "1200"},
    {"MainFrameWidth", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\nMainFrameWidth=80",
     &A::frameWidth, "550"},
    {"MainFrameWidth", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\nMainFrameWidth=100",
     &A::frameWidth, "100"},
    {"MainFrameHeight", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n"
     "MainFrameHeight=99", &A::frameHeight, "475"},
    {"MainFrameHeight", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n"
     "MainFrameHeight=700", &A::frameHeight, "700"},
    {"SplitterPosition", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n"
     "SplitterPosition=49", &A::splitterPosition, "150"},
    {"SplitterPosition", "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n"
     "SplitterPosition=50", &A::splitterPosition, "50"},
    {"ProfileDirectory", "ProfileDirectory=default", &A::baseFolder, "@/home"},
    {"ProfileDirectory", "ProfileDirectory=", &A::baseFolder, "@/home"},
    {"ProfileDirectory", "ProfileDirectory=@/elsewhere", &A::baseFolder, "@/elsewhere"},
};

// Rows sit on both sides of a limit: chat ports 1025 and 65534 are kept, while 1024 and 65535 fall
// back to 59152. The room port also accepts 65535. Switches differ in what an unknown word does:
// "yes" turns RememberMailUsername off, since only "true" in any case means on, but "no" leaves
// EnableAudio on, since only "false" turns it off. Colour parts wrap to a byte: 300 becomes 44, -1
// becomes 255 and 257 becomes 1.
TEST(ConfigKeysTest, EachKeyFollowsItsRule) {
  for (const KeyCase& row : kKeyCases) {
    // A new folder and app for each row, so no setting or file carries over. The folder is
    // declared first because the app is built on it and must be destroyed before it.
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    configured.Apply(row.file);
    // Only expected texts with "@" are altered by Expand, so a row can name a path under a scratch
    // folder whose name differs on each run. The file text is printed because many rows share a
    // key.
    EXPECT_EQ(Read(configured.app(), row.member), configured.Expand(row.expected))
        << "file: " << row.file;
  }
}

// A stored number start-up cannot use keeps the default, and a start-up notice says which; a
// usable one, or an absent key, leaves none.
TEST(ConfigKeysTest, AValueOutsideItsRangeIsReplacedAndTold) {
  // The lines expected for each file, without their time stamps; an empty list means that start-up
  // must stay silent.
  const struct {
    const char* file;
    std::vector<std::string> notices;
  } cases[] = {
      {"QuorinPortNumber=65534\nQuorinRoomPortNumber=65535\n", {}},
      {"", {}},
      {"QuorinPortNumber=65535\n",
       {"Cannot use QuorinPortNumber=65535: valid values range from 1025 to 65534",
        "59152 is used instead"}},
      {"QuorinRoomPortNumber=80\n",
       {"Cannot use QuorinRoomPortNumber=80: valid values range from 1025 to 65535",
        "49152 is used instead"}},
      {"QuorinPortNumber=none\n",
       {"Cannot use QuorinPortNumber=none: valid values range from 1025 to 65534",
        "59152 is used instead"}},
  };
  for (const auto& c : cases) {
    // Names the file in each failure message, as the lists of lines alone would not show which
    // case went wrong.
    SCOPED_TRACE(c.file);
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    configured.Apply(c.file);
    std::vector<std::string> lines;
    // One notice may hold several lines, so all are flattened into one list; the expected texts
    // then need not say how the lines are grouped.
    for (const vqString& notice : configured.app().startupNotices) {
      const std::string text = Text(notice);
      // Splits at "\r\n". For "ab\r\ncd" the first pass takes "ab" and moves start to 4, the
      // second takes "cd" and moves it to 8, past the size of 6. Because the test is "<=", a
      // notice that ended in a line end would add an empty line and fail the comparison.
      for (size_t start = 0, end; start <= text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        // The last line has no line end after it, so it runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        // The stamp taken off below has 17 characters: 3 for the month, a space, 2 for the day, a
        // space, 8 for the time, then a colon and a space. A line of 17 characters or fewer is
        // kept whole, so it shows up in a failure.
        const std::string line = text.substr(start, end - start);
        // Each line is stamped: "Mon dd hh:mm:ss: " before the text.
        lines.push_back(line.size() > 17 ? line.substr(17) : line);
      }
    }
    // Compares order and number as well as text: the refused value comes first, then the value
    // used in its place.
    EXPECT_EQ(lines, c.notices);
  }
}

// The limit counts bytes, and a character that would straddle it is dropped whole. After 253
// letters a two-byte character fills bytes 254 and 255, so 253 bytes remain; after 252 letters a
// three-byte one fills 253 to 255, so 252 remain. A character that starts after byte 254 costs
// nothing, and the result has the full 254.
TEST(ConfigKeysTest, ScreenNameIsCutWithoutSplittingACharacter) {
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {k300, k254},
      {k254, k254},
      {kCutTwoByte, std::string(253, 'a')},
      {kCutThreeByte, std::string(252, 'a')},
      {kCutAfter, std::string(254, 'a')},
      // Not UTF-8: continuation bytes only. Cut at the limit.
      {std::string(300, '\x80'), std::string(254, '\x80')},
  };
  for (const auto& row : cases) {
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    configured.Apply("ScreenName=" + row.value);
    // Prints the input's length rather than the input, which can run to 300 bytes and need not be
    // valid UTF-8.
    EXPECT_EQ(Text(configured.app().screenName), row.expected) << row.value.size();
  }
}

// A key added to the table without a case above fails here.
TEST(ConfigKeysTest, EveryKeyOfTheTableIsTested) {
  // Holds strings, not the table's pointers, so keys are compared by their characters. Several
  // cases for one key count once.
  std::set<std::string> tested;
  for (const KeyCase& row : kKeyCases) tested.insert(row.key);
  // The check goes one way only: a key of the table without a case fails, while a case whose key
  // is not in the table does not.
  for (const ConfigRow& row : ConfigTable()) {
    EXPECT_TRUE(tested.count(row.key)) << row.key << " has no case";
  }
}

// The empty file matters as much as the other two: the mode has to be set even when no line
// mentions it.
TEST(ConfigKeysTest, EncryptionModeIsOneWhateverTheFileSays) {
  for (const char* file : {"EncryptionMode=3", "EncryptionMode=1", ""}) {
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    // Starts from a wrong value on purpose. The default is already 1, so without this line the
    // test would pass even if Apply never touched the mode.
    configured.app().encryptionMode = 3;
    configured.Apply(file);
    EXPECT_EQ(configured.app().encryptionMode.load(), 1) << file;
  }
}

// With no keys every member keeps its default; only the upload folder, empty by default, is
// replaced by the base folder, since it names no folder.
TEST(ConfigKeysTest, AFileWithoutKeysChangesNothingButTheUploadFolder) {
  ScratchFolder scratch;
  ConfiguredApp configured(scratch);
  // Never gets a file, so it keeps the starting values to compare with. It uses the same scratch
  // folder, so paths below that folder come out equal in both.
  ConfiguredApp reference(scratch);
  // Only a comment and a blank line, so this also shows that neither is taken for a setting. The
  // print settings come back as a result instead of being stored in the app, so they are checked
  // on their own at the end.
  const PrintKeys print = configured.Apply("# nothing set\n\n");
  AppGlobals& app = configured.app();
  for (const ConfigRow& row : ConfigTable()) {
    // A row may leave this pointer or the text pointer null, so each is tested before it is
    // applied to an object.
    if (row.number != nullptr) {
      EXPECT_EQ((app.*row.number).load(), (reference.app().*row.number).load()) << row.key;
    }
    // The upload folder is left out because it is the one text expected to differ from the
    // reference; it is checked on its own below.
    if (row.text != nullptr && row.text != &AppGlobals::uploadDir) {
      EXPECT_EQ(Text(app.*row.text), Text(reference.app().*row.text)) << row.key;
    }
  }
  // The default is empty and names no folder, so the base folder takes its place.
  EXPECT_EQ(Text(app.uploadDir), configured.home());
  // Applying a file may set the folders and build the paths again, so these derived members are
  // compared by name, whether or not the table has a row for them.
  for (vqString AppGlobals::*path :
       {&A::downloadsFolder, &A::databaseFolder, &A::logFolder, &A::configFolder, &A::logPath,
        &A::bannerPath, &A::prevConnDbPath, &A::inviteDbPath}) {
    EXPECT_EQ(Text(app.*path), Text(reference.app().*path));
  }
  // Font and colours are neither atomic numbers nor texts, so the loop over the table cannot see
  // them.
  EXPECT_EQ(app.userFont.pointSize, 10);
  EXPECT_STREQ(app.userFont.faceName.c_str(), "");
  EXPECT_EQ(app.remoteTextColour, (Rgb{0, 0, 255}));
  EXPECT_EQ(app.backgroundCustomColours, reference.app().backgroundCustomColours);
  // Each of the five must read as false, which means that the file gave no value for it.
  EXPECT_FALSE(print.fontSize || print.leftMargin || print.portrait || print.fontIndex ||
               print.paperIndex);
}

}  // namespace

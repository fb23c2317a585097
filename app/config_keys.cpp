// The table of configuration keys and the names of the custom-colour keys.
#include <climits>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/config_table.h"

namespace {

using enum ConfigRead;
using enum ConfigRule;
using enum ConfigGate;
using A = AppGlobals;

// Lower bound of the mail server port alone. The room and chat rows start at 1025, but a mail
// server commonly listens on a privileged port, and the default here is 25, so this bound has to
// lie below it. ApplyRanged counts both bounds as valid: 1 is stored, while 0 keeps 25 and adds a
// start-up notice.
constexpr int kLowestPort = 1;
// Inclusive as well: 65534 is stored, 65535 keeps the default of 25 and is reported.
constexpr int kHighestPort = 65534;
// Shared by the width and height rows. A smaller value is refused, not raised to the bound: a
// width of 99 leaves 550 and a height of 99 leaves 475. Both rows carry the kFrameSize gate, so
// unless both remember flags are 1 the value is not even read and no notice appears.
constexpr int kSmallestFrameSide = 100;  // pixels
// Under the same gate as the frame sides: 50 is stored, 49 leaves the default of 150.
constexpr int kSmallestSplitterPosition = 50;

// Key, read as, rule, number member, text member, number default, text default, low, high, gate.
// A null text default is built by SetDefaults (from the folders, the key limits, or the default
// applications).
constexpr ConfigRow kConfigTable[] = {
    {kKeyProfileDirectory, kText, kProfileFolder, nullptr, &A::baseFolder, 0, nullptr, 0, 0, kNone},
    {kKeyScreenName, kText, kScreenName, nullptr, &A::screenName, 0, "Quorin", 0, 0, kNone},
    {kKeyWelcomeMessageFile, kText, kIgnored, nullptr, nullptr, 0, nullptr, 0, 0, kNone},
    {kKeyMailServer, kText, kPlainText, nullptr, &A::mailServer, 0, "", 0, 0, kNone},
    {kKeyReturnEmailAddress, kText, kPlainText, nullptr, &A::returnAddress, 0, "", 0, 0, kNone},
    {kKeyMailServerPort, kNumber, kRanged, &A::mailPort, nullptr, 25, nullptr, kLowestPort,
     kHighestPort, kNone},
    {kKeyUserIpAddress, kText, kPlainText, nullptr, &A::userIpAddress, 0, "", 0, 0, kNone},
    {kKeySessionTimeout, kNumber, kRanged, &A::sessionTimeout, nullptr, 300, nullptr, 1, INT_MAX,
     kNone},
    {kKeySmtpTimeout, kNumber, kRanged, &A::smtpTimeout, nullptr, 300, nullptr, 1, INT_MAX, kNone},
    {kKeyRememberMailUsername, kText, kRemember, &A::rememberMailUsername, nullptr, 1, nullptr, 0,
     0, kNone},
    {kKeyPortRange, kText, kPlainText, nullptr, &A::portRangeText, 0, nullptr, 0, 0, kNone},
    {kKeyKeyRange, kText, kPlainText, nullptr, &A::keyRangeText, 0, nullptr, 0, 0, kNone},
    {kKeyRememberEncryptionKey, kText, kRemember, &A::rememberEncryptionKey, nullptr, 1, nullptr, 0,
     0, kNone},
    {kKeyAutoLaunch, kText, kRemember, &A::autoLaunch, nullptr, 1, nullptr, 0, 0, kNone},
    {kKeyAllowViewableKey, kText, kRemember, &A::allowViewableKey, nullptr, 1, nullptr, 0, 0,
     kNone},
    {kKeyEncryptionMode, kNumber, kFixed, &A::encryptionMode, nullptr, 1, nullptr, 0, 0, kNone},
    {kKeyRoomServer, kText, kPlainText, nullptr, &A::roomServer, 0, "", 0, 0, kNone},
    {kKeyRoomPort, kNumber, kRanged, &A::roomPort, nullptr, 49152, nullptr, kLowestRoomPort,
     kHighestRoomPort, kNone},
    {kKeyRememberRoomUsername, kText, kRemember, &A::rememberRoomUsername, nullptr, 1, nullptr, 0,
     0, kNone},
    {kKeyChatPort, kNumber, kRanged, &A::chatPort, nullptr, 59152, nullptr, kLowestChatPort,
     kHighestChatPort, kNone},
    {kKeyEnableLogging, kText, kTrueOnly, &A::enableLogging, nullptr, 0, nullptr, 0, 0, kNone},
    {kKeyEnableAudio, kText, kFalseOnly, &A::enableAudio, nullptr, 1, nullptr, 0, 0, kNone},
    {kKeyAudioFile, kText, kQuotedFile, nullptr, &A::audioFile, 0, "activity.wav", 0, 0, kNone},
    {kKeyPreviousConnectionsDb, kText, kListPath, nullptr, &A::prevConnDbPath, 0, nullptr, 0, 0,
     kNone},
    {kKeyInvitationDb, kText, kListPath, nullptr, &A::inviteDbPath, 0, nullptr, 0, 0, kNone},
    {kKeyHelpFileName, kText, kProgramFile, nullptr, &A::helpFile, 0, "index", 0, 0, kNone},
    {kKeyWebBrowser, kText, kDefaultable, nullptr, &A::webBrowser, 0, nullptr, 0, 0, kNone},
    {kKeyMailClient, kText, kDefaultable, nullptr, &A::mailClient, 0, nullptr, 0, 0, kNone},
    {kKeyFileManager, kText, kDefaultable, nullptr, &A::fileManager, 0, nullptr, 0, 0, kNone},
    {kKeyHelpLauncher, kText, kDefaultable, nullptr, &A::helpLauncher, 0, nullptr, 0, 0, kNone},
    {kKeyRememberProgramSettings, kText, kTrueOnly, &A::rememberProgramSettings, nullptr, 0,
     nullptr, 0, 0, kNone},
    {kKeyRememberFrameSize, kText, kTrueOnly, &A::rememberFrameSize, nullptr, 0, nullptr, 0, 0,
     kNone},
    {kKeyViewToolBar, kText, kFalseOnly, &A::viewToolBar, nullptr, 1, nullptr, 0, 0, kNone},
    {kKeyToolBarOrientation, kText, kVertical, &A::toolBarHorizontal, nullptr, 1, nullptr, 0, 0,
     kNone},
    {kKeyAllowUploads, kText, kFalseOnly, &A::allowUploads, nullptr, 1, nullptr, 0, 0, kNone},
    {kKeyUploadDir, kText, kUploadFolder, nullptr, &A::uploadDir, 0, "", 0, 0, kNone},
    {kKeyUserFont, kNumber, kFont, &A::userFontSet, nullptr, 0, nullptr, 0, 0, kNone},
    {kKeyRemoteColourSwitch, kNumber, kColour, nullptr, nullptr, 0, nullptr, 0, 0, kNone},
    {kKeyLocalColourSwitch, kNumber, kColour, nullptr, nullptr, 0, nullptr, 0, 0, kNone},
    {kKeyBackgroundColourSwitch, kNumber, kColour, nullptr, nullptr, 0, nullptr, 0, 0,
     kNone},
    {kKeyPrintDocumentName, kText, kPlainText, nullptr, &A::printDocumentName, 0,
     "Quorin Session", 0, 0, kNone},
    {kKeyViewStatusWindow, kText, kFalseOnly, &A::viewStatusWindow, nullptr, 1, nullptr, 0, 0,
     kProgramSettings},
    {kKeyViewRowLabels, kText, kTrueOnly, &A::viewRowLabels, nullptr, 0, nullptr, 0, 0,
     kProgramSettings},
    {kKeyViewColLabels, kText, kFalseOnly, &A::viewColLabels, nullptr, 1, nullptr, 0, 0,
     kProgramSettings},
    {kKeyFrameX, kNumber, kAnyNumber, &A::frameX, nullptr, 0, nullptr, 0, 0, kFrameSize},
    {kKeyFrameY, kNumber, kAnyNumber, &A::frameY, nullptr, 0, nullptr, 0, 0, kFrameSize},
    {kKeyFrameWidth, kNumber, kRanged, &A::frameWidth, nullptr, 550, nullptr, kSmallestFrameSide,
     INT_MAX, kFrameSize},
    {kKeyFrameHeight, kNumber, kRanged, &A::frameHeight, nullptr, 475, nullptr,
     kSmallestFrameSide, INT_MAX, kFrameSize},
    {kKeySplitterPosition, kNumber, kRanged, &A::splitterPosition, nullptr, 150, nullptr,
     kSmallestSplitterPosition, INT_MAX, kFrameSize},
};

}  // namespace

// The span views a constant array, so it stays valid for the whole run. Row order matters to
// ApplyConfiguration. ProfileDirectory must stay first, because its rule rebuilds the file paths
// and would overwrite a database path taken from an earlier row. The remember flags must precede
// the rows they gate: they start at 0, so a gated row placed above them would be skipped even when
// the file says "TRUE". A new row also needs the member its rule writes, since the rules use that
// pointer unchecked; the colour rows leave both null because ApplyColour finds its members in
// ColourKeyTable.
std::span<const ConfigRow> ConfigTable() { return kConfigTable; }

// Only builds the text and tests no port. The caller should pass the same two bounds it checks
// against, so that message and check agree: kLowestRoomPort and kHighestRoomPort end it with "from
// 1025 to 65535". ApplyRanged words its own notice and does not use this.
std::string PortRefusalText(int low, int high) {
  // The numbers must go through std::to_string: adding an int straight to a literal would move the
  // pointer instead of appending digits.
  return "You must enter a valid port number for this connection\nValid port numbers range from " +
         std::to_string(low) + " to " + std::to_string(high) + "\n";
}

// The index is not checked here; ApplyColour keeps it below kCustomColourCount. The key is
// returned by value, so a caller that passes on its c_str() must keep the string in a variable
// meanwhile, as ApplyColour does.
vqString CustomColourKey(const char* prefix, int index, const char* suffix) {
  vqString key(prefix);
  // No padding and no separator is added, the underscore being part of the suffix:
  // "custom_rfont_col", 7 and "_red" give "custom_rfont_col7_red".
  key << index << suffix;
  return key;
}

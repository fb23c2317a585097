// The configuration file's keys: their names (for every reader and writer of a key), the keyed
// defaults, and ApplyConfiguration, which start-up runs once to read every key into AppGlobals.
//
// Values: "TRUE", "FALSE", "DEFAULT" and the print words compare without regard to ASCII case.
// A number outside its key's range keeps the member's default and leaves a start-up notice
// (app/startup_notices.h) saying so; texts of plain keys are taken as they stand. Every path a
// key gives is made absolute: list and upload paths below the base folder, the help page and the
// sound below the program's folder; a relative profile folder is refused with a notice. The
// rules of each key are in the table in config_keys.cpp.
//
// Thread safety: start-up only (no worker runs); the profile is not changed.
#pragma once

#include <optional>
#include <string>

#include "support/files/profile.h"
#include "support/text/vq_string.h"

class AppGlobals;

// The ports, here and nowhere else. Both lie above the privileged ports. A chat line's file
// transfers listen on the chat port + 1, so the highest chat port is one below the highest port;
// a chatroom session uses its one port only.
inline constexpr int kLowestChatPort = 1025;
inline constexpr int kHighestChatPort = 65534;
inline constexpr int kLowestRoomPort = 1025;
inline constexpr int kHighestRoomPort = 65535;

// The refusal of a port outside [low, high], naming the range accepted: "You must enter a valid
// port number for this connection\nValid port numbers range from " low " to " high "\n".
std::string PortRefusalText(int low, int high);

// ---- Keys, in the order they are applied ----
inline constexpr const char kKeyProfileDirectory[] = "ProfileDirectory";
inline constexpr const char kKeyScreenName[] = "ScreenName";
inline constexpr const char kKeyWelcomeMessageFile[] = "WelcomeMessageFile";  // read, not used
inline constexpr const char kKeyMailServer[] = "MailServer";
inline constexpr const char kKeyReturnEmailAddress[] = "ReturnEmailAddress";
inline constexpr const char kKeyMailServerPort[] = "MailServerPortNumber";
inline constexpr const char kKeyUserIpAddress[] = "user_ip_address";
inline constexpr const char kKeySessionTimeout[] = "time_out_secs";
inline constexpr const char kKeySmtpTimeout[] = "smtp_timeout";
inline constexpr const char kKeyRememberMailUsername[] = "RememberMailUsername";
inline constexpr const char kKeyPortRange[] = "port_range";
inline constexpr const char kKeyKeyRange[] = "key_range";
inline constexpr const char kKeyRememberEncryptionKey[] = "RememberEncryptionKey";
inline constexpr const char kKeyAutoLaunch[] = "AutoLaunch";
inline constexpr const char kKeyAllowViewableKey[] = "allow_viewable_key_buffer";
// Read and not used: each sealed block names its own mode, and every seal uses mode 1.
inline constexpr const char kKeyEncryptionMode[] = "EncryptionMode";
inline constexpr const char kKeyRoomServer[] = "QuorinRoomServer";
inline constexpr const char kKeyRoomPort[] = "QuorinRoomPortNumber";
inline constexpr const char kKeyRememberRoomUsername[] = "RememberChatRoomUsername";
inline constexpr const char kKeyChatPort[] = "QuorinPortNumber";
inline constexpr const char kKeyEnableLogging[] = "EnableLogging";
inline constexpr const char kKeyEnableAudio[] = "EnableAudio";
inline constexpr const char kKeyAudioFile[] = "AudioFile";
inline constexpr const char kKeyPreviousConnectionsDb[] = "PreviousConnectionsDB";
inline constexpr const char kKeyInvitationDb[] = "InvitationDB";
inline constexpr const char kKeyHelpFileName[] = "HelpFileName";
inline constexpr const char kKeyWebBrowser[] = "WebBrowser";
inline constexpr const char kKeyMailClient[] = "MailClient";
inline constexpr const char kKeyFileManager[] = "FileManager";
inline constexpr const char kKeyHelpLauncher[] = "OnLineHelpLaunch";
inline constexpr const char kKeyRememberProgramSettings[] = "RememberProgramSettings";
inline constexpr const char kKeyRememberFrameSize[] = "RememberFrameSize";
inline constexpr const char kKeyViewToolBar[] = "ViewToolBar";
inline constexpr const char kKeyToolBarOrientation[] = "ToolBarOrientation";
inline constexpr const char kKeyAllowUploads[] = "AllowUploads";
inline constexpr const char kKeyUploadDir[] = "upload_dir";
// The conversation font: applied only when kKeyUserFont is not 0 and the face name is present.
inline constexpr const char kKeyUserFont[] = "dynamic_font";
inline constexpr const char kKeyFontName[] = "user_font_name";
inline constexpr const char kKeyFontFamily[] = "user_font_family";
inline constexpr const char kKeyFontId[] = "user_font_id";  // read, not used
inline constexpr const char kKeyFontPointSize[] = "user_font_point_size";
inline constexpr const char kKeyFontStyle[] = "user_font_style";
inline constexpr const char kKeyFontUnderlined[] = "user_font_underlined";
inline constexpr const char kKeyFontWeight[] = "user_font_weight";
inline constexpr const char kKeyFontEncoding[] = "user_font_encode";
// The three colours: each applied, with its 16 custom colours, only when its switch is not 0.
inline constexpr const char kKeyRemoteColourSwitch[] = "dynamic_rfont_col";
inline constexpr const char kKeyRemoteRed[] = "user_rfont_col_red";
inline constexpr const char kKeyRemoteGreen[] = "user_rfont_col_green";
inline constexpr const char kKeyRemoteBlue[] = "user_rfont_col_blue";
inline constexpr const char kKeyLocalColourSwitch[] = "dynamic_lfont_col";
inline constexpr const char kKeyLocalRed[] = "user_lfont_col_red";
inline constexpr const char kKeyLocalGreen[] = "user_lfont_col_green";
inline constexpr const char kKeyLocalBlue[] = "user_lfont_col_blue";
inline constexpr const char kKeyBackgroundColourSwitch[] = "dynamic_bg_col";
inline constexpr const char kKeyBackgroundRed[] = "user_bg_col_red";
inline constexpr const char kKeyBackgroundGreen[] = "user_bg_col_green";
inline constexpr const char kKeyBackgroundBlue[] = "user_bg_col_blue";
// Prefixes of the custom-colour keys; see CustomColourKey.
inline constexpr const char kRemoteCustomColourPrefix[] = "custom_rfont_col";
inline constexpr const char kLocalCustomColourPrefix[] = "custom_lfont_col";
inline constexpr const char kBackgroundCustomColourPrefix[] = "custom_bg_col";
inline constexpr const char kKeyPrintDocumentName[] = "mswpDocumentName";
// Applied only when kKeyRememberProgramSettings is "TRUE".
inline constexpr const char kKeyViewStatusWindow[] = "ViewStatusWindow";
inline constexpr const char kKeyViewRowLabels[] = "ViewRowLabels";
inline constexpr const char kKeyViewColLabels[] = "ViewColLabels";
// Applied only when kKeyRememberProgramSettings and kKeyRememberFrameSize are both "TRUE"; the
// main frame writes them back at exit under the same condition.
inline constexpr const char kKeyFrameX[] = "MainFrameXPosition";
inline constexpr const char kKeyFrameY[] = "MainFrameYPosition";
inline constexpr const char kKeyFrameWidth[] = "MainFrameWidth";
inline constexpr const char kKeyFrameHeight[] = "MainFrameHeight";
inline constexpr const char kKeySplitterPosition[] = "SplitterPosition";
// The print settings; ApplyConfiguration hands them back as PrintKeys.
inline constexpr const char kKeyPrintFontSize[] = "mswpFontSize";
inline constexpr const char kKeyPrintLeftMargin[] = "mswpLeftMargin";
inline constexpr const char kKeyPrintOrientation[] = "mswpOrientation";
inline constexpr const char kKeyPrintFont[] = "mswpFont";
inline constexpr const char kKeyPrintPaperSize[] = "mswpPaperSize";

// ---- Words ----
inline constexpr const char kWordTrue[] = "TRUE";
inline constexpr const char kWordFalse[] = "FALSE";
inline constexpr const char kWordDefault[] = "DEFAULT";   // a path or program key: the built-in one
inline constexpr const char kWordVertical[] = "Vertical";  // kKeyToolBarOrientation
// The print words, each at the index it stands for.
inline constexpr const char* kPrintOrientationWords[] = {"LANDSCAPE", "PORTRAIT"};
inline constexpr const char* kPrintFontWords[] = {"SWISS",  "ROMAN",  "DECORATIVE",
                                                  "MODERN", "SCRIPT", "SYSTEM"};
inline constexpr const char* kPrintPaperWords[] = {"LETTER", "LEGAL", "TABLOID", "A3", "A4"};
// Suffixes of the custom-colour keys, in the order they are read.
inline constexpr const char kCustomRedSuffix[] = "_red";
inline constexpr const char kCustomGreenSuffix[] = "_green";
inline constexpr const char kCustomBlueSuffix[] = "_blue";

// The key of one part of custom colour `index` (0-15): prefix, the index in decimal, suffix
// ("custom_bg_col" 15 "_blue" gives "custom_bg_col15_blue").
vqString CustomColourKey(const char* prefix, int index, const char* suffix);

// The print keys' values. A field is empty when its key is absent or holds no usable value (a
// number of 0 or less, a word not in the list).
// The largest print font size (points) and left margin (millimetres) a configuration file gives;
// a larger value is read as the bound. The page setup offers 1 to 20 and a hand-edited file may
// hold more, but no page takes a line of a larger font or a larger margin, and beyond these the
// page arithmetic would leave the range of its numbers.
inline constexpr int kMaxPrintFontSize = 400;
inline constexpr int kMaxPrintLeftMargin = 400;

struct PrintKeys {
  std::optional<int> fontSize;    // points
  std::optional<int> leftMargin;
  std::optional<int> portrait;    // index in kPrintOrientationWords: 1 portrait, 0 landscape
  std::optional<int> fontIndex;   // index in kPrintFontWords
  std::optional<int> paperIndex;  // index in kPrintPaperWords
};

// Gives every member that a key sets its fixed default (numbers, flags, fixed texts, the font and
// the colours). Defaults built from folders, from other members or from limits are left to
// AppGlobals::SetDefaults, which calls this first.
void SetKeyedDefaults(AppGlobals& app);

// Reads every key of `profile` into `app`, in the order of the table:
//   1. ProfileDirectory: the base folder takes a value that is present, not empty and not
//      "DEFAULT" (SetBaseFolder); then, in every case, CreateFolders and BuildFilePaths, so that
//      the database, log and banner paths follow the base unless their own keys name others.
//   2. The other keys by their rules; the screen name is cut to kMaxScreenNameLength bytes at a
//      character boundary; the encryption mode is 1 whatever the file says.
//   3. The view keys when rememberProgramSettings is 1 afterwards, the frame keys when
//      rememberFrameSize is 1 as well.
// Returns the print keys for the print settings; sets printDocumentName itself.
// REQUIRES: no worker runs (start-up); SetDefaults and the folder choice have run.
PrintKeys ApplyConfiguration(AppGlobals& app, const vqProfile& profile);

// The print keys alone (part of ApplyConfiguration).
PrintKeys ReadPrintKeys(const vqProfile& profile);

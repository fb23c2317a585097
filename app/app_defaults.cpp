// The defaults of every AppGlobals member, as SetDefaults gives them.
#include <cstring>

#include "app/app_globals.h"
#include "app/log_file.h"
#include "support/platform/working_folder.h"

namespace {

// The built-in session key, offered again by the preferences' Default button.
constexpr const char* kDefaultSessionKey = "rt_QZ-83B14";
// Pass phrases of the three credential files. They only keep the files from being plain text:
// the files' 0600 mode is what protects them.
constexpr const char* kKeyFilePassPhrase = "Qn.keyfile/v1:8Rt4#wLz";
constexpr const char* kRoomCredentialPassPhrase = "Qn.roomcreds/v1:Hc7-Vp2e!Ks9";
constexpr const char* kMailCredentialPassPhrase = "Qn.mailcred/v1:3xJq%Pd";

constexpr int kDefaultChatPort = 59152;
constexpr int kDefaultRoomPort = 49152;
constexpr int kDefaultMailPort = 25;
constexpr int kDefaultTimeoutSeconds = 300;

vqString Joined(const vqString& folder, const char* name) {
  vqString path(folder);
  path << kPathSeparatorText << name;
  return path;
}

vqString Concatenated(const char* first, const vqString& second) {
  vqString text(first);
  text << second;
  return text;
}

// Entry i of a custom-colour table is the grey (16i, 16i, 16i).
std::array<Rgb, kCustomColourCount> GreyRamp() {
  std::array<Rgb, kCustomColourCount> colours;
  for (int i = 0; i < kCustomColourCount; ++i) {
    const uint8_t level = static_cast<uint8_t>(16 * i);
    colours[i] = Rgb{level, level, level};
  }
  return colours;
}

}  // namespace

void AppGlobals::SetDefaults() {
  authTimeout = kDefaultTimeoutSeconds;
  rememberProgramSettings = 0;
  rememberFrameSize = 0;
  viewStatusWindow = 1;
  viewRowLabels = 0;
  viewColLabels = 1;
  viewToolBar = 1;
  toolBarHorizontal = 1;
  enableLogging = 0;
  frameHeight = 475;
  frameWidth = 550;
  frameX = 0;
  frameY = 0;
  splitterPosition = 150;

  pathSeparator = kPathSeparatorText;
  pathSeparatorChar = kPathSeparatorText[0];
  programPath.Reset();
  programFolder = ReadWorkingFolder().c_str();
  if (programFolder.IsEmpty()) programFolder = ".";
  iniFileName = "quorin.ini";
  iniPath = Joined(programFolder, iniFileName.c_str());
  iniVariableName = "QUORIN";
  helpFile = "index";
  helpFileExtension = ".htm";
  lastReceivedFile.Reset();
  uploadList.clear();
  uploadDir.Reset();
  mailCredentialPath = Joined(programFolder, "spfile.dat");
  keyFilePath = Joined(programFolder, "ekfile.dat");
  roomCredentialPath = Joined(programFolder, "crfile.dat");
  appDataFolder = "Quorin";
  userFolder = "Quorin";
  printDocumentName = "Quorin Session";

  sessionServerText.Reset();
  sessionStartText.Reset();
  localHostName.Reset();
  localHostAddress.Reset();

  sessionKey.Reset(true);
  sessionKey = kDefaultSessionKey;
  defaultSessionKey = kDefaultSessionKey;
  keyFilePassPhrase = kKeyFilePassPhrase;
  roomCredentialPassPhrase = kRoomCredentialPassPhrase;
  mailCredentialPassPhrase = kMailCredentialPassPhrase;
  encryptionMode = 1;
  defaultEncryptionMode = 1;
  compressionLevel = 6;
  fileCipher.Reset();
  fileCipher.mode = 3;

  chatPort = kDefaultChatPort;
  defaultChatPort = kDefaultChatPort;
  portRangeText = "Valid Range = 1025 through 65533";
  keyRangeText.Reset();
  keyRangeText << "Valid Key = " << kMinKeyLength << " to " << kMaxKeyLength << " characters";
  serverAddress.Reset();
  bannerText.Reset();
  peerAddress.Reset();
  productName = "Quorin";
  screenName = productName;
  localIdentity.Reset();
  connectedClients = 0;
  hosting = 0;
  connected = 0;
  chatRoomMode = 0;
  sessionTimeout = kDefaultTimeoutSeconds;
  chatPanelFlag = 0;

  mailServer.Reset();
  returnAddress.Reset();
  inviteRecipient.Reset();
  inviteSubject = "Quorin Invitation";
  inviteBody.Reset();
  mailPort = kDefaultMailPort;
  enableAudio = 1;
  audioFile = "activity.wav";
  saveFileName = "quorin.txt";
  saveFilePath.Reset();
  userIpAddress.Reset();
  publicAddress.Reset();
  privateAddress.Reset();
  rememberEncryptionKey = 1;
  rememberMailUsername = 1;
  autoLaunch = 1;
  // The chatroom button exists: the chatroom client is part of the program.
  chatPanelOption = 1;

  roomServer.Reset();
  roomServerName.Reset();
  roomUserName.Reset();
  roomPassword.Clear();
  roomPort = kDefaultRoomPort;
  rememberRoomUsername = 1;
  std::memset(roomPacket, 0, sizeof(roomPacket));
  roomPacket[0] = 1;
  roomPacket[2] = 110;
  roomStatsText.Reset();
  roomStatsPending = 0;

  smtpAuth = 0;
  smtpUserName.Reset(true);
  smtpPassword.Reset(true);
  smtpTimeout = kDefaultTimeoutSeconds;
  dataFileExtension = ".ihd";
  indexFileExtension = ".ihx";
  prevConnDbName = Concatenated("prevconn_db", dataFileExtension);
  inviteDbName = Concatenated("maillist_db", indexFileExtension);

  receiveThreadRunning = 1;

  transferWaitState = 0;
  uploadMustWait = 1;
  allowUploads = 1;
  transferActive = 0;
  transferState = 0;
  transferTimeout = kDefaultTimeoutSeconds;
  transferStatusBusy = 0;
  transferStatusWaitLimit = kDefaultLockWaitLimit;

  productVersion = "7.40";
  platformText = "Linux (GTK)";
  makerName = "Varek";
  homePage = "https://quorin.example/";
  contactAddress = "support@quorin.example";
  for (vqString& application : defaultApplications) application = kDefaultApplicationText;

  userFontSet = 0;
  userFont = FontSpec();
  remoteTextColour = Rgb{0, 0, 255};
  remoteCustomColours = GreyRamp();
  localTextColour = kBlack;
  localCustomColours = GreyRamp();
  backgroundColour = kWhite;
  backgroundCustomColours = GreyRamp();

  statusOutputEnabled = 1;
  statusLock.busy = 0;
  statusLock.waitLimit = kDefaultLockWaitLimit;
  logLock.busy = 0;
  logLock.waitLimit = kDefaultLockWaitLimit;
  logNoFlush = 0;
  logCacheSlots = 1;
  allowViewableKey = 1;

  // Derived last, from what they are built from.
  vqString base(kPathSeparatorText);
  base << "quorin";
  SetBaseFolder(base);
  BuildFilePaths();
  webBrowser = defaultApplications[0];
  mailClient = defaultApplications[1];
  helpLauncher = defaultApplications[2];
  fileManager = defaultApplications[3];
  defaultHelpFile = helpFile;
  DropLog();
}

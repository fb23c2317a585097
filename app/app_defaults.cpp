// The defaults of every AppGlobals member, as SetDefaults gives them.
#include <cstring>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/folder_path.h"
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

constexpr int kDefaultTimeoutSeconds = 300;

vqString Concatenated(const char* first, const vqString& second) {
  vqString text(first);
  text << second;
  return text;
}

}  // namespace

void AppGlobals::SetDefaults() {
  // Every member a configuration key sets, from the key table.
  SetKeyedDefaults(*this);
  // The preferences' Default buttons offer the keyed defaults.
  defaultChatPort = chatPort.load();
  defaultEncryptionMode = encryptionMode.load();

  authTimeout = kDefaultTimeoutSeconds;

  pathSeparator = kPathSeparatorText;
  pathSeparatorChar = kPathSeparatorText[0];
  programPath.Reset();
  programFolder = ReadWorkingFolder().c_str();
  if (programFolder.IsEmpty()) programFolder = ".";
  iniFileName = "quorin.ini";
  iniPath = FolderPath(programFolder, iniFileName.c_str());
  iniVariableName = "QUORIN";
  helpFileExtension = ".htm";
  lastReceivedFile.Reset();
  uploadList.clear();
  mailCredentialPath = FolderPath(programFolder, "spfile.dat");
  keyFilePath = FolderPath(programFolder, "ekfile.dat");
  roomCredentialPath = FolderPath(programFolder, "crfile.dat");
  appDataFolder = "Quorin";
  userFolder = "Quorin";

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
  compressionLevel = 6;
  fileCipher.Reset();
  fileCipher.mode = 3;

  // Built from the key limits; the key_range key may replace it.
  keyRangeText.Reset();
  keyRangeText << "Valid Key = " << kMinKeyLength << " to " << kMaxKeyLength << " characters";
  // Built from the port limits; the port_range key may replace it.
  portRangeText.Reset();
  portRangeText << "Valid Range = " << kLowestChatPort << " through " << kHighestChatPort;
  serverAddress.Reset();
  bannerText.Reset();
  peerAddress.Reset();
  productName = "Quorin";
  localIdentity.Reset();
  connectedClients = 0;
  hosting = 0;
  connected = 0;
  chatRoomMode = 0;
  chatPanelFlag = 0;

  inviteRecipient.Reset();
  inviteSubject = "Quorin Invitation";
  inviteBody.Reset();
  saveFileName = "quorin.txt";
  saveFilePath.Reset();
  publicAddress.Reset();
  privateAddress.Reset();
  // The chatroom button exists: the chatroom client is part of the program.
  chatPanelOption = 1;

  roomServerName.Reset();
  roomUserName.Reset();
  roomPassword.Clear();
  std::memset(roomPacket, 0, sizeof(roomPacket));
  roomPacket[0] = 1;
  roomPacket[2] = 110;
  roomStatsText.Reset();
  roomStatsPending = 0;

  smtpAuth = 0;
  smtpUserName.Reset(true);
  smtpPassword.Reset(true);
  dataFileExtension = ".ihd";
  indexFileExtension = ".ihx";
  prevConnDbName = Concatenated("prevconn_db", dataFileExtension);
  inviteDbName = Concatenated("maillist_db", indexFileExtension);

  receiveThreadRunning = 1;

  transferWaitState = 0;
  uploadMustWait = 1;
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

  statusOutputEnabled = 1;
  statusLock.busy = 0;
  statusLock.waitLimit = kDefaultLockWaitLimit;
  logLock.busy = 0;
  logLock.waitLimit = kDefaultLockWaitLimit;
  logNoFlush = 0;
  logCacheSlots = 1;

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

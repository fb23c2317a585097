// AppGlobals: the program's state: the whole configuration, the folders and file paths built from
// it, the shared run-time state of the sessions, the peers, the databases and the log. Start-up
// makes one and stores it in gAppGlobals for the windows; everything below the windows is handed
// the AppGlobals& it works on, so two of them (a host and a client) can live in one test process.
// Objects of types the sessions define (the worker threads and their run records) live in
// `sessions`, which the sessions attach.
//
// Thread safety:
// - Every int, flag and byte member is a std::atomic<int>: any thread reads and writes it.
// - Texts that workers write, or read while the GUI may change them (session key, screen name,
//   addresses, banner, chatroom and live-session texts, the last received file), and the colours
//   and the font, are read and written as whole copies with CopyShared and SetShared, under
//   textLock. Other texts are set at start-up or by the preferences while no worker runs.
// - The locks below guard what their comments say; the thread runs have their own lock in
//   SessionObjects.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_waits.h"
#include "app/busy_lock.h"
#include "app/clock_source.h"
#include "app/conversation_stream.h"
#include "app/font_spec.h"
#include "app/late_report_gate.h"
#include "app/peer_session.h"
#include "app/rgb.h"
#include "app/transfer_handoff.h"
#include "support/crypto/cipher_stream.h"
#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"
#include "support/threads/condition.h"
#include "support/threads/mutex.h"

class LogFile;
class SessionObjects;
class WindowServices;
class vqIndexedDatabase;

// Limits and fixed texts of the configuration.
inline constexpr const char* kPathSeparatorText = "/";  // every path is joined with it
inline constexpr int kMinKeyLength = 8;       // bytes of a session key
inline constexpr int kMaxKeyLength = 128;
inline constexpr int kMaxScreenNameLength = 254;  // bytes sent in every control header
inline constexpr int kRoomPacketSize = 1500;
inline constexpr int kCustomColourCount = 16;
inline constexpr int kSppftSendWindow = 256;  // see transferSendWindow
inline constexpr int kDefaultApplicationCount = 4;  // web browser, mail client, help, file manager
// Stored in place of a program name: open the document with the desktop's default application.
inline constexpr const char* kDefaultApplicationText = "Windows default application";

class AppGlobals {
 public:
  // Every member empty, zero or null, except the fixed shapes (the file cipher reset with mode 3,
  // the chatroom packet's first bytes 1, 0, 110, the lock limits 255). The configured values come
  // from SetDefaults. No thread is started, no session objects are attached.
  AppGlobals();
  // Stops every thread run and destroys the session objects first (while the state they use still
  // exists), closes the databases, drops the log, and clears gAppGlobals when it points here.
  // REQUIRES: `windows`, when set, outlives this call (the thread hooks report through it).
  ~AppGlobals();
  AppGlobals(const AppGlobals&) = delete;
  AppGlobals& operator=(const AppGlobals&) = delete;

  // Gives every member its default. Derived values follow what they are built from: the program
  // folder is the working folder ("." when it cannot be read), the configuration and credential
  // paths are joined from it, the database names from their base names and extensions, then
  // SetBaseFolder and BuildFilePaths run, the four programs are copied from defaultApplications
  // and defaultHelpFile from helpFile. A log still held is dropped. REQUIRES: no worker runs
  // (start-up).
  void SetDefaults();
  // baseFolder := base; the downloads, database, config and log folders := base + "/" + "downloads",
  // "database", "config", "log".
  void SetBaseFolder(const vqString& base);
  // logPath := log folder + "/quorin.log"; the two database paths := database folder + "/" + their
  // names; bannerPath := config folder + "/warning.txt".
  void BuildFilePaths();
  // Closes and drops both databases (previous connections first), then drops the log (DropLog);
  // all three pointers end null. REQUIRES: GUI thread or start-up.
  void CloseDatabases();

  // logPath := path; the log held is replaced: by a new LogFile on logPath with logCacheSlots
  // slots while enableLogging is set, else by none. Reports of other threads are held off while
  // the pointer changes and never reach a LogFile being deleted; none is lost in between. The
  // new file is opened only after the old one's pieces were written, so the two never overwrite
  // each other. REQUIRES: GUI thread or start-up (not a worker being cancelled).
  void OpenLog(const vqString& path);
  // Takes the log out under logLock's mutex, then deletes it (its pieces written, the file
  // closed) outside the lock; logFile ends null. Same thread rule as OpenLog.
  void DropLog();

  // The windows, or null: load once per use and check (see app/window_services.h).
  WindowServices* Windows() const { return windows.load(std::memory_order_acquire); }

  // A copy of `member` taken under textLock. Any thread.
  template <typename T>
  T CopyShared(const T& member) const {
    std::lock_guard<std::mutex> hold(textLock);
    return member;
  }
  // Replaces `member` under textLock. A text's old bytes are wiped before the block is given up
  // (it may have held a key). Any thread.
  void SetShared(vqString& member, const vqString& value);
  void SetShared(vqString& member, const char* value);
  // The same for a byte buffer (the sealed chatroom password): the old block is wiped first.
  void SetShared(vqByteBuffer& member, vqByteBuffer value);
  template <typename T>
  void SetShared(T& member, T value) {
    std::lock_guard<std::mutex> hold(textLock);
    member = std::move(value);
  }

  // ---- The windows and the conversation ----
  std::atomic<WindowServices*> windows{nullptr};
  // The clock of report stamps and of the log's creation line; null: the system clock. Tests fix
  // it. Any thread.
  std::atomic<ClockSource> clockSource{nullptr};
  ConversationStream conversation{windows};
  mutable std::mutex textLock;  // see CopyShared; held only for a copy, never across a wait
  AppWaits waits;
  // Work that outlives its call (a launched document's watch) reports through this gate, which the
  // destructor closes first.
  std::shared_ptr<LateReportGate> lateReports = std::make_shared<LateReportGate>(this);

  // ---- View, frame and session time-outs ----
  std::atomic<int> authTimeout;  // seconds, socket reads of the authentication exchange
  std::atomic<int> rememberProgramSettings;
  std::atomic<int> rememberFrameSize;
  std::atomic<int> viewStatusWindow;
  std::atomic<int> viewRowLabels;
  std::atomic<int> viewColLabels;
  std::atomic<int> viewToolBar;
  std::atomic<int> toolBarHorizontal;  // 1 horizontal, 0 vertical
  std::atomic<int> enableLogging;
  std::atomic<int> frameHeight;
  std::atomic<int> frameWidth;
  std::atomic<int> frameX;
  std::atomic<int> frameY;
  std::atomic<int> splitterPosition;

  // ---- Folders and paths ----
  vqString baseFolder;     // root of the per-user folder tree
  vqString programFolder;  // the program's folder (the working folder after start-up)
  vqString iniPath;        // the configuration file; every writer of a key opens it
  vqString logPath;
  vqString iniVariableName;  // environment variable that can name the configuration file
  vqString helpFile;
  vqString helpFileExtension;
  vqString bannerPath;
  vqString lastReceivedFile;  // shared: full path of the last file received
  std::vector<vqString> uploadList;  // shared: files queued for sending, in sending order
  vqString uploadDir;         // folder last used for choosing files to send
  vqString downloadsFolder;
  vqString databaseFolder;
  vqString logFolder;
  vqString configFolder;
  vqString mailCredentialPath;
  vqString keyFilePath;
  vqString roomCredentialPath;
  vqString appDataFolder;  // holds the default configuration file
  vqString userFolder;     // chosen at start-up; the first base folder
  vqString homeFolder;     // the user's home as start-up settled it (HomeFolder); empty: none
  vqString iniFileName;
  vqString defaultHelpFile;
  vqString printDocumentName;
  // Set once the user was told that files are written without a lock (app/lock_free_notice.h).
  std::atomic<bool> lockFreeWritesTold{false};
  // What start-up could not use as stored, stamped lines until the log and the status window
  // have shown them (app/startup_notices.h). Start-up and the GUI thread.
  std::vector<vqString> startupNotices;
  // The configuration keys of settings in use that the last save of the preferences could not
  // write (the file, or a credential file, could not be written): the preferences count them as
  // changed, and their next commit writes them again. GUI thread.
  std::vector<vqString> unsavedSettings;

  // ---- Live-session texts (shared) ----
  vqString sessionServerText;  // host or server of the live session
  vqString sessionStartText;   // when the live session started
  vqString localHostName;
  vqString localHostAddress;

  // ---- Keys, secrets and sealing ----
  vqString sessionKey;  // shared: key of every seal and of the authentication exchange
  vqString defaultSessionKey;
  vqString keyFilePassPhrase;
  vqString roomCredentialPassPhrase;
  vqString mailCredentialPassPhrase;
  std::atomic<int> encryptionMode;  // 1-3: AES-128/192/256 for every seal
  std::atomic<int> defaultEncryptionMode;
  std::atomic<int> compressionLevel;  // zlib level of every seal
  vqCipherStream fileCipher;          // file-transfer chunks; used by one transfer at a time

  // ---- Chat line and peer state ----
  std::atomic<int> chatPort;  // the chat port; file transfer uses chatPort + 1
  std::atomic<int> defaultChatPort;
  vqString portRangeText;
  vqString keyRangeText;
  vqString serverAddress;  // shared: chat host to connect to
  vqString bannerText;     // shared: warning banner sent to connecting peers
  vqString peerAddress;    // shared: address of the current peer
  vqString screenName;     // shared: own screen name, at most kMaxScreenNameLength bytes
  vqString localIdentity;
  std::atomic<int> connectedClients;
  std::atomic<int> hosting;
  std::atomic<int> connected;
  std::atomic<int> chatRoomMode;
  std::atomic<int> sessionTimeout;  // seconds: waits for bodies and handshake steps
  std::atomic<int> chatPanelFlag;

  // ---- Mail, sound and addresses ----
  vqString mailServer;
  vqString returnAddress;
  vqString inviteRecipient;
  vqString inviteSubject;
  vqString inviteBody;
  std::atomic<int> mailPort;
  std::atomic<int> enableAudio;
  vqString audioFile;
  std::atomic<int> soundPlayerMissingReported{0};  // 1 once "no sound player" was reported
  vqString saveFileName;
  vqString saveFilePath;
  vqString userIpAddress;   // shared
  vqString publicAddress;   // shared
  vqString privateAddress;  // shared
  std::atomic<int> rememberEncryptionKey;
  std::atomic<int> rememberMailUsername;
  std::atomic<int> autoLaunch;
  std::atomic<int> chatPanelOption;  // non-zero: the chat panel has its chatroom button

  // ---- Chatroom ----
  vqString roomServer;      // shared
  vqString roomServerName;  // shared: sender name of the chatroom server's welcome
  vqString roomUserName;    // shared
  vqByteBuffer roomPassword;  // shared: the chatroom password, sealed
  std::atomic<int> roomPort;
  std::atomic<int> rememberRoomUsername;
  uint8_t roomPacket[kRoomPacketSize];  // the chatroom client's packet buffer (its thread only)
  vqString roomStatsText;  // shared
  std::atomic<int> roomStatsPending;

  // ---- Mail credentials and stored lists ----
  std::atomic<int> smtpAuth;
  vqString smtpUserName;  // shared
  vqString smtpPassword;  // shared
  std::atomic<int> smtpTimeout;
  std::unique_ptr<vqIndexedDatabase> prevConnDb;  // null while closed
  std::unique_ptr<vqIndexedDatabase> inviteDb;
  vqString prevConnDbName;
  vqString inviteDbName;
  vqString prevConnDbPath;
  vqString inviteDbPath;
  vqString dataFileExtension;
  vqString indexFileExtension;

  // ---- Sessions ----
  std::atomic<int> receiveThreadRunning;
  PeerSession chatPeer;      // the chat or chatroom partner
  PeerSession transferPeer;  // the file-transfer partner
  // The worker threads and their runs; null until AttachSessionObjects (sessions/control).
  std::unique_ptr<SessionObjects, void (*)(SessionObjects*)> sessions{nullptr, nullptr};

  // ---- File transfer ----
  std::atomic<int> transferWaitState;  // the partner's answer to a transfer request
  std::atomic<int> uploadMustWait;
  vqMutex transferMutex{0};  // guards the hand-over of that answer
  vqCondition transferCondition{0};
  // The answer to a transfer request on its way from the receive thread to the waiting worker.
  TransferHandoff transferHandoff{transferMutex, transferCondition, transferWaitState};
  std::atomic<int> allowUploads;
  std::atomic<int> transferActive;
  std::atomic<int> transferState;  // 1 while this side sends a file
  std::atomic<int> transferTimeout;
  // Chunks a file's sender may have on the way before it waits for their acknowledgements (each a
  // 20-byte header, so all of them fit any socket buffer); 1 is lock-step.
  std::atomic<int> transferSendWindow{kSppftSendWindow};
  std::atomic<int> transferStatusBusy;  // the transfer-status lock
  std::atomic<int> transferStatusWaitLimit;
  vqMutex transferStatusMutex{0};
  vqCondition transferStatusCondition{0};

  // ---- Product, external applications, separators ----
  vqString productName;
  vqString productVersion;
  vqString platformText;
  vqString makerName;
  vqString homePage;
  vqString contactAddress;
  vqString webBrowser;
  vqString mailClient;
  vqString helpLauncher;
  vqString fileManager;
  std::array<vqString, kDefaultApplicationCount> defaultApplications;
  vqString pathSeparator;
  std::atomic<int> pathSeparatorChar;
  vqString programPath;

  // ---- Font and colours (shared) ----
  std::atomic<int> userFontSet;
  FontSpec userFont;
  Rgb remoteTextColour;
  std::array<Rgb, kCustomColourCount> remoteCustomColours;
  Rgb localTextColour;
  std::array<Rgb, kCustomColourCount> localCustomColours;
  Rgb backgroundColour;
  std::array<Rgb, kCustomColourCount> backgroundCustomColours;

  // ---- Locks and log ----
  std::atomic<int> statusOutputEnabled;
  BusyLock statusLock;
  BusyLock logLock;
  // Null while logging is off. Read and changed only under logLock's mutex (LogWrite holds it for
  // a whole write; OpenLog and DropLog change it).
  std::unique_ptr<LogFile> logFile;
  std::atomic<int> logNoFlush;
  std::atomic<int> logCacheSlots;
  std::atomic<int> allowViewableKey;  // typing notices carry the typed key's code
};

// The program's one AppGlobals, for the windows. Set by start-up; cleared by the destructor of the
// object it points to. Nothing below the windows reads it.
extern AppGlobals* gAppGlobals;

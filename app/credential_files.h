// The three credential files: enciphered files that keep secrets from one run to the next, each
// under its own built-in pass phrase and each used only while its Remember setting is on. They
// lie in the application-data folder for the default configuration file, and beside any other
// configuration file, named after it (SetCredentialPaths).
//
//   file          path (AppGlobals)    holds
//   "spfile.dat"  mailCredentialPath   SMTP user name and password (a credential record)
//   "ekfile.dat"  keyFilePath          the session key's bytes (0 to 128 of them)
//   "crfile.dat"  roomCredentialPath   chatroom user name and password (a credential record)
//
// The pass phrases only keep the files from being plain text; what protects them is their mode
// (0600) and the folder's (0700). A store goes through a replacement file that is synced and
// renamed over the old one, so a failed store leaves the old file whole. Each load, store and
// removal of a file first removes the replacement files that stores killed before their rename
// left beside it (RemoveReplacementLeftovers).
//
// Results: 1 when the file was read or written and the values taken over; 0 otherwise, with the
// values in AppGlobals as they were (except where a Load says so). Reports (lock flag 0; a secret
// never appears in one):
// - a file that exists but is refused: "Cannot read credential file " + path, then the reason (the
//   enciphered file's message, "Bad credential record" or "Session key longer than 128 bytes");
// - a failed store: "Cannot write credential file " + path, then the enciphered file's message;
// - a file that cannot be deleted: "Cannot delete credential file " + path.
// - a file that another account owns or that others may write (it may have been planted: the
//   pass phrase is known to anyone who has the program): kCredentialNotPrivateText + path, then
//   kCredentialNotPrivateReason; for a link under the file's name in a folder others may write
//   to, kCredentialPlantedLinkReason (the link is not followed). Told once per load, as a
//   start-up notice while there are no windows (start-up), else as a report. The file is left
//   as it is.
// A Remember flag that is off, a missing file or an empty value give 0 without a report.
//
// The shared texts (session key, SMTP and chatroom credentials) are read and written through
// AppGlobals::CopyShared / SetShared; every plain copy made on the way is wiped.
//
// REQUIRES: GUI thread (start-up and the dialogs' handlers), but for WriteCredentialStore.
#pragma once

#include "support/crypto/random_pool.h"
#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"

class AppGlobals;

// The two lines that tell of a credential file that is not the user's alone (the first is
// followed by the file's path): it is not loaded.
inline constexpr const char kCredentialNotPrivateText[] = "Ignored credential file ";
inline constexpr const char kCredentialNotPrivateReason[] =
    "Another account owns it or may write to it: only a file that you own and no one else may "
    "write is loaded";
// The second line instead, for a link under the file's name in a folder other accounts may write
// to: anyone could have put it there, leading to another of the user's files.
inline constexpr const char kCredentialPlantedLinkReason[] =
    "It is a link in a folder that other accounts may write to: such a link is not followed";

// What joins a configuration file's path and a credential file's name (see SetCredentialPaths).
inline constexpr const char* kCredentialNameJoin = ".";

// mailCredentialPath, keyFilePath and roomCredentialPath for the configuration file iniPath:
// for the default one (appDataFolder + "/" + iniFileName, however named) appDataFolder + "/" +
// "spfile.dat", "ekfile.dat", "crfile.dat"; for any other, files of its own beside it, named
// after it ("/home/ann/alice.ini" gives "/home/ann/alice.ini.ekfile.dat" and so on), so that
// instances started with different configuration files never share a remembered secret.
// Start-up calls it once the configuration file is chosen.
void SetCredentialPaths(AppGlobals& app);

// While rememberEncryptionKey is set and the key file exists: the file's content (0 to 128 bytes)
// becomes sessionKey as it is.
int LoadEncryptionKey(AppGlobals& app);

// While rememberMailUsername is set and the file exists: smtpUserName and smtpPassword from it.
int LoadMailCredentials(AppGlobals& app);

// While rememberRoomUsername is set and the file exists: roomUserName from it, and its password
// sealed into roomPassword (SealString). When the password cannot be sealed (not 8 to 128 bytes)
// the report is "Error storing encrypted password" with the cipher error's name; the result is 0
// and roomUserName keeps the file's value.
int LoadChatRoomCredentials(AppGlobals& app);

// While rememberEncryptionKey is set and sessionKey is not empty: writes the key file. The salts
// come from `entropy`.
int StoreEncryptionKey(AppGlobals& app, vqEntropySource entropy = EntropyCallback);

// While rememberMailUsername is set and neither smtpUserName nor smtpPassword is empty: writes
// the mail file.
int StoreMailCredentials(AppGlobals& app, vqEntropySource entropy = EntropyCallback);

// While rememberRoomUsername is set and neither roomUserName nor roomPassword is empty: opens the
// sealed password and writes the chatroom file. When it cannot be opened the report is "Error
// decrypting stored user password" with the cipher error's name, and the file is not touched.
int StoreChatRoomCredentials(AppGlobals& app, vqEntropySource entropy = EntropyCallback);

// A store in three steps, so that the sealing and the sync (tens of milliseconds, seconds on a
// slow disk) can run on a worker: the GUI thread takes what to write (Prepare...), any thread
// writes it (WriteCredentialStore), and the GUI thread tells a failure (TellCredentialStore). The
// Store functions above are the three in a row.
class CredentialStore {
 public:
  CredentialStore();
  // Wipes the plain bytes.
  ~CredentialStore();
  CredentialStore(CredentialStore&& other) noexcept = default;
  CredentialStore& operator=(CredentialStore&&) = delete;
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  vqString path;
  vqString passPhrase;  // marked secret
  vqByteBuffer plain;   // what the file is to hold
};

// What WriteCredentialStore did.
struct CredentialStoreOutcome {
  vqString path;
  bool written = false;  // the file is in place
  vqString failure;      // else why not (the enciphered file's message)
};

// While rememberEncryptionKey is set and sessionKey is not empty: true with *store holding the
// key file's store. False otherwise, and after the report when memory ran out. GUI thread.
bool PrepareEncryptionKeyStore(AppGlobals& app, CredentialStore* store);
// While rememberMailUsername is set and neither smtpUserName nor smtpPassword is empty: true with
// *store holding the mail file's store. False otherwise, and after the report when memory ran
// out. GUI thread.
bool PrepareMailCredentialsStore(AppGlobals& app, CredentialStore* store);
// Enciphers the store's bytes into its file, replacing it (a failure leaves the old file whole),
// and wipes them. Touches nothing but the file: any thread.
CredentialStoreOutcome WriteCredentialStore(CredentialStore& store,
                                            vqEntropySource entropy = EntropyCallback);
// The report of a failed store ("Cannot write credential file " + path, then the reason);
// nothing for one that worked. GUI thread.
void TellCredentialStore(AppGlobals& app, const CredentialStoreOutcome& outcome);

// Deletes the credential file at `path` when there is one (its Remember setting is off, or its
// account was emptied): a file left behind would bring the secret back at the next start. 1 when
// no file is left; 0 after the report when it is still there (a folder in its place, a folder
// that may not be changed).
int RemoveCredentialFile(AppGlobals& app, const vqString& path);

// Wipes both texts' blocks (vqString::Reset with wipe) and frees them.
void WipeStringPair(vqString& first, vqString& second);

// Shared by the credential-file tests: an AppGlobals whose credential files live in a scratch
// folder, with its reports recorded, and the plain contents and enciphered files built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "tests/common/crypto_reference.h"
#include "tests/common/encrypted_file_reference.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

// The values the credential files hold, as a test compares them.
struct CredentialValues {
  std::string smtpUserName;
  std::string smtpPassword;
  std::string sessionKey;
  std::string roomUserName;
  Bytes roomPassword;  // the sealed blob

  bool operator==(const CredentialValues&) const = default;
};

CredentialValues ValuesOf(AppGlobals& app);

// A credential record: N1, the user name, N2, the password; the length fields given apart from
// the texts' lengths when set.
Bytes CredentialRecordBytes(const std::string& userName, const std::string& password,
                            int64_t n1 = -1, int64_t n2 = -1);

// `plain` enciphered by the OpenSSL reference under `passPhrase` as a file named `path` (the salts
// are fixed: the reader takes any).
Bytes EncipheredFile(const std::string& path, const vqString& passPhrase, const Bytes& plain);

// Seals `password` into app.roomPassword (the form the dialogs and the load leave it in).
void SealRoomPassword(AppGlobals& app, const std::string& password);

class CredentialFilesTest : public ::testing::Test {
 protected:
  // Defaults, the application-data folder in the scratch folder, its credential paths, and the
  // recorder as the windows.
  CredentialFilesTest();

  // A fresh AppGlobals set up the same way (the next start of the program).
  void SetUpApp(AppGlobals& app);
  // Gives every credential value a known text that no file holds.
  void GiveKnownValues(AppGlobals& app);

  // The status-window texts recorded so far, and those containing `text`.
  std::vector<std::string> StatusTexts() const;
  std::vector<std::string> StatusTextsWith(const std::string& text) const;
  // True when `secret` appears in no recorded status text.
  bool NoStatusTextHas(const std::string& secret) const;

  ScratchFolder folder_;
  RecordingWindows windows_;  // before app_: it must outlive it
  AppGlobals app_;
};

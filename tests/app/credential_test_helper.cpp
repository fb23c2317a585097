/*
 * Builds credential records byte by byte, has them enciphered by the reference writer and reads
 * loaded values back for comparison. The fixture points an AppGlobals at its scratch folder and
 * recorder, gives it known values, and searches the recorded status lines for reports.
 */
#include "credential_test_helper.h"

#include "app/credential_files.h"
#include "app/sealed_string.h"
#include "tests/common/std_text.h"

namespace {

// Low byte first: 265 (0x109) becomes 09 01 00 00.
void PutWord(Bytes* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

CredentialValues ValuesOf(AppGlobals& app) {
  // One hold of the lock covers all five reads, so they belong together; the caller must not hold
  // it already, as std::mutex is not recursive.
  std::lock_guard<std::mutex> hold(app.textLock);
  return {Text(app.smtpUserName), Text(app.smtpPassword), Text(app.sessionKey),
          Text(app.roomUserName),
          Bytes(app.roomPassword.Data(), app.roomPassword.Data() + app.roomPassword.Length())};
}

Bytes CredentialRecordBytes(const std::string& userName, const std::string& password, int64_t n1,
                            int64_t n2) {
  Bytes record;
  // Zero counts as a given length; only a negative n1 or n2 means the real one. With "short" and
  // n1 = 200 the field says 200 while 5 bytes follow.
  PutWord(&record, static_cast<uint32_t>(n1 >= 0 ? n1 : static_cast<int64_t>(userName.size())));
  record.insert(record.end(), userName.begin(), userName.end());
  PutWord(&record, static_cast<uint32_t>(n2 >= 0 ? n2 : static_cast<int64_t>(password.size())));
  record.insert(record.end(), password.begin(), password.end());
  return record;
}

Bytes EncipheredFile(const std::string& path, const vqString& passPhrase, const Bytes& plain) {
  return RefWriteFile(3, Bytes(passPhrase.c_str(), passPhrase.c_str() + passPhrase.Length()),
                      path, plain, FromHex("5a0f3c7e 91d2a4b6 08e1f3c5 77a9bbcd"),
                      FromHex("c3a5e7f9 1b2d3f41 63857a9c be0d2f31"));
}

void SealRoomPassword(AppGlobals& app, const std::string& password) {
  vqString text = StringOfBytes(password.data(), static_cast<uint32_t>(password.size()));
  vqByteBuffer blob;
  // A failed ASSERT leaves only this function: the caller runs on with the room password
  // unchanged.
  ASSERT_EQ(SealString(&text, &blob), vqCipherError::kOk);
  app.SetShared(app.roomPassword, std::move(blob));
}

CredentialFilesTest::CredentialFilesTest() { SetUpApp(app_); }

void CredentialFilesTest::SetUpApp(AppGlobals& app) {
  // Defaults come first so that they cannot undo the assignments below.
  app.SetDefaults();
  app.appDataFolder = folder_.Path().c_str();
  app.iniPath = folder_.File("quorin.ini").c_str();  // the default file: the shared paths
  SetCredentialPaths(app);
  app.windows = &windows_;
}

void CredentialFilesTest::GiveKnownValues(AppGlobals& app) {
  app.SetShared(app.smtpUserName, "kept mail user");
  app.SetShared(app.smtpPassword, "kept mail password");
  app.SetShared(app.sessionKey, "kept session key");
  app.SetShared(app.roomUserName, "kept room user");
  SealRoomPassword(app, "kept room password");
}

std::vector<std::string> CredentialFilesTest::StatusTexts() const {
  return windows_.Texts(RecordingWindows::Kind::kStatusLine);
}

std::vector<std::string> CredentialFilesTest::StatusTextsWith(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& line : StatusTexts()) {
    // A line counts once, however often it contains `text`.
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

bool CredentialFilesTest::NoStatusTextHas(const std::string& secret) const {
  return StatusTextsWith(secret).empty();
}

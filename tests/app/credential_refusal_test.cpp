// Credential files that exist but must be refused, one small fixture per row: contents
// enciphered under the right pass phrase so that they pass the tag and reach the record checks,
// and files that are damaged, cut, empty, copied under another name or not files at all. Each
// gives 0, exactly one report naming the path and the reason, and every value as it was. Beside
// them, the contents that must be accepted as they are.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/credential_files.h"
#include "credential_test_helper.h"

namespace {

using Maker = std::function<void(AppGlobals&, const std::string& path)>;

// A file holding `plain` enciphered under the pass phrase of the file at `path`.
Maker Plain(vqString AppGlobals::*passPhrase, Bytes plain) {
  return [passPhrase, plain](AppGlobals& app, const std::string& path) {
    WriteBytes(path, EncipheredFile(path, app.*passPhrase, plain));
  };
}

Maker MailRecord(const std::string& user, const std::string& password, int64_t n1 = -1,
                 int64_t n2 = -1) {
  return Plain(&AppGlobals::mailCredentialPassPhrase,
               CredentialRecordBytes(user, password, n1, n2));
}

Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// A sound mail file, changed by `change` before it is written.
Maker ChangedMailFile(std::function<void(Bytes*)> change) {
  return [change](AppGlobals& app, const std::string& path) {
    Bytes file = EncipheredFile(path, app.mailCredentialPassPhrase,
                                CredentialRecordBytes("mail user", "mail password"));
    change(&file);
    WriteBytes(path, file);
  };
}

struct Refusal {
  const char* name;
  const char* file;
  int (*load)(AppGlobals&);
  Maker make;
  const char* reason;  // the start of the report's second part
};

TEST_F(CredentialFilesTest, RefusedFilesChangeNothingAndAreReportedOnce) {
  const Bytes good = CredentialRecordBytes("mail user", "mail password");
  const std::vector<Refusal> rows = {
      {"user name of 256 bytes", "spfile.dat", LoadMailCredentials,
       MailRecord(std::string(256, 'u'), "pw"), "Bad credential record"},
      {"password of 256 bytes", "spfile.dat", LoadMailCredentials,
       MailRecord("user", std::string(256, 'p')), "Bad credential record"},
      {"chatroom password of 256 bytes, user name put back", "crfile.dat",
       LoadChatRoomCredentials,
       Plain(&AppGlobals::roomCredentialPassPhrase,
             CredentialRecordBytes("room user", std::string(256, 'p'))),
       "Bad credential record"},
      {"no bytes", "spfile.dat", LoadMailCredentials,
       Plain(&AppGlobals::mailCredentialPassPhrase, {}), "Bad credential record"},
      {"3 bytes", "spfile.dat", LoadMailCredentials,
       Plain(&AppGlobals::mailCredentialPassPhrase, Cut(good, 3)), "Bad credential record"},
      {"7 bytes", "spfile.dat", LoadMailCredentials,
       Plain(&AppGlobals::mailCredentialPassPhrase, Cut(good, 7)), "Bad credential record"},
      {"user name past the end", "spfile.dat", LoadMailCredentials,
       MailRecord("short", "", 200, 0), "Bad credential record"},
      {"second length cut", "spfile.dat", LoadMailCredentials,
       Plain(&AppGlobals::mailCredentialPassPhrase, Cut(good, 4 + 9 + 2)),
       "Bad credential record"},
      {"one byte short", "spfile.dat", LoadMailCredentials,
       Plain(&AppGlobals::mailCredentialPassPhrase, Cut(good, good.size() - 1)),
       "Bad credential record"},
      {"one byte over", "spfile.dat", LoadMailCredentials,
       Plain(&AppGlobals::mailCredentialPassPhrase, [&good] {
         Bytes longer = good;
         longer.push_back(0);
         return longer;
       }()),
       "Bad credential record"},
      {"session key of 129 bytes", "ekfile.dat", LoadEncryptionKey,
       Plain(&AppGlobals::keyFilePassPhrase, Bytes(129, 'k')),
       "Session key longer than 128 bytes"},
      {"mail file copied as the key file", "ekfile.dat", LoadEncryptionKey,
       Plain(&AppGlobals::mailCredentialPassPhrase, good), "Decrypt file name error"},
      {"key file copied as the chatroom file", "crfile.dat", LoadChatRoomCredentials,
       Plain(&AppGlobals::keyFilePassPhrase, FromText("a session key")),
       "Decrypt file name error"},
      {"one byte of the data flipped", "spfile.dat", LoadMailCredentials,
       ChangedMailFile([](Bytes* file) { (*file)[file->size() - 20] ^= 0x01; }),
       "File MAC check error"},
      {"cut in the tag", "spfile.dat", LoadMailCredentials,
       ChangedMailFile([](Bytes* file) { file->erase(file->end() - 4, file->end()); }),
       "Invalid MAC value"},
      {"empty file", "spfile.dat", LoadMailCredentials,
       [](AppGlobals&, const std::string& path) { WriteBytes(path, {}); }, "Zero file length"},
      {"a folder", "ekfile.dat", LoadEncryptionKey,
       [](AppGlobals&, const std::string& path) { std::filesystem::create_directory(path); },
       "Error opening"},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder_.File(row.file);
    std::filesystem::remove_all(path);
    GiveKnownValues(app_);
    row.make(app_, path);
    const CredentialValues before = ValuesOf(app_);
    windows_.Clear();

    EXPECT_EQ(row.load(app_), 0);
    EXPECT_EQ(ValuesOf(app_), before);
    EXPECT_EQ(StatusTextsWith("Cannot read credential file ").size(), 1u);
    const std::vector<std::string> named = StatusTextsWith("Cannot read credential file " + path);
    ASSERT_EQ(named.size(), 1u);
    for (const auto& call : windows_.CallsOf(RecordingWindows::Kind::kStatusLine)) {
      EXPECT_EQ(call.a, 0);  // reported from the GUI thread
    }
    std::string all;
    for (const std::string& text : StatusTexts()) all += text;
    EXPECT_NE(all.find(row.reason), std::string::npos) << all;
    std::filesystem::remove_all(path);
  }
}

// Contents that look odd but are taken as they are: a key of 0 to 128 bytes however short, the
// longest fields a record may have, empty fields.
TEST_F(CredentialFilesTest, AcceptedContents) {
  const struct {
    const char* name;
    const char* file;
    int (*load)(AppGlobals&);
    Maker make;
    std::function<void(const CredentialValues&)> check;
  } rows[] = {
      {"empty key", "ekfile.dat", LoadEncryptionKey,
       Plain(&AppGlobals::keyFilePassPhrase, {}),
       [](const CredentialValues& v) { EXPECT_EQ(v.sessionKey, ""); }},
      {"5-byte key", "ekfile.dat", LoadEncryptionKey,
       Plain(&AppGlobals::keyFilePassPhrase, FromText("abcde")),
       [](const CredentialValues& v) { EXPECT_EQ(v.sessionKey, "abcde"); }},
      {"128-byte key", "ekfile.dat", LoadEncryptionKey,
       Plain(&AppGlobals::keyFilePassPhrase, Bytes(128, 'K')),
       [](const CredentialValues& v) { EXPECT_EQ(v.sessionKey, std::string(128, 'K')); }},
      {"fields of 255 bytes", "spfile.dat", LoadMailCredentials,
       MailRecord(std::string(255, 'u'), std::string(255, 'p')),
       [](const CredentialValues& v) {
         EXPECT_EQ(v.smtpUserName, std::string(255, 'u'));
         EXPECT_EQ(v.smtpPassword, std::string(255, 'p'));
       }},
      {"empty fields", "spfile.dat", LoadMailCredentials, MailRecord("", ""),
       [](const CredentialValues& v) {
         EXPECT_EQ(v.smtpUserName, "");
         EXPECT_EQ(v.smtpPassword, "");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder_.File(row.file);
    GiveKnownValues(app_);
    row.make(app_, path);
    EXPECT_EQ(row.load(app_), 1);
    row.check(ValuesOf(app_));
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(StatusTexts().empty());
}

}  // namespace

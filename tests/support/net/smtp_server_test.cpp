// vqSmtpClient against a real SMTP server (Debian's python3-aiosmtpd), started by the test on
// 127.0.0.1 and a free port, with one accepted user name and password and no TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/net/smtp_client.h"
#include "support/text/base64.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/loopback_helper.h"

namespace {

// Debian's own interpreter: the first python3 on the PATH may be another installation that does
// not see Debian's packages.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kUser = "quorin";
constexpr const char* kPassword = "s3cret pass";

std::string Base64(const std::string& text) {
  char out[256];
  size_t length = 0;
  if (Base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size()),
                   std::span<char>(out, sizeof(out)), &length) != vqBase64Error::kOk) {
    return "";
  }
  return std::string(out, length);
}

class SmtpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string probe = std::string(kPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
      GTEST_SKIP() << kPython << " cannot import aiosmtpd (Debian package python3-aiosmtpd)";
    }
    dir_ = folder_.Path();
    ASSERT_FALSE(dir_.empty());
    // A free port: bound to port 0 and let go again just before the server takes it. Another
    // program may take it in between; the server then says so and we try another.
    for (int attempt = 0; attempt < 3 && !StartServer(); ++attempt) {
    }
    ASSERT_TRUE(std::filesystem::exists(dir_ / "ready")) << "the SMTP server did not start";
  }

  bool StartServer() {
    if (server_ != nullptr) pclose(server_);
    server_ = nullptr;
    std::filesystem::remove(dir_ / "failed");
    {
      vqSocket probeSocket;
      port_ = OpenLoopbackListener(probeSocket, 1);
    }
    if (port_ == 0) return false;
    const std::string script =
        std::string(QUORIN_SOURCE_DIR) + "/tests/support/net/smtp_test_server.py";
    const std::string command = std::string(kPython) + " " + script + " " + dir_.string() + " " +
                                std::to_string(port_) + " " + kUser + " '" + kPassword + "'";
    server_ = popen(command.c_str(), "w");
    if (server_ == nullptr) return false;
    for (int i = 0; i < 400; ++i) {
      if (std::filesystem::exists(dir_ / "ready")) return true;
      if (std::filesystem::exists(dir_ / "failed")) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void TearDown() override {
    if (server_ != nullptr) pclose(server_);  // closing its input stops it; pclose waits
  }

  void ConnectClient(vqSmtpClient& client) {
    client.SetReplyTimeout(10, 0);
    ASSERT_EQ(client.Connect("127.0.0.1", port_), vqSocketError::kNoError)
        << client.ErrorText() << " " << client.Reply();
  }

  ScratchFolder folder_;
  std::filesystem::path dir_;
  int port_ = 0;
  FILE* server_ = nullptr;
};

TEST_F(SmtpServerTest, EhloAuthLoginAndOneMessageArriveWhole) {
  vqSmtpClient client;
  ConnectClient(client);
  ASSERT_EQ(client.Ehlo("client.test"), vqSocketError::kNoError) << client.Reply();
  // The multi-line EHLO answer was read to its end: the next command gets its own answer.
  EXPECT_NE(std::string(client.Reply()).find("AUTH"), std::string::npos) << client.Reply();
  ASSERT_EQ(client.AuthLogin(Base64(kUser).c_str(), Base64(kPassword).c_str()),
            vqSocketError::kNoError)
      << client.Reply();
  const std::string body =
      "\r\nHello,\r\n.\r\n.leading dot\r\n..two dots\r\nbare LF line\nlast line";
  ASSERT_EQ(client.SendMail("<friend@example.test>", "<me@example.test>", "Quorin Invitation",
                            body.c_str()),
            vqSocketError::kNoError)
      << client.Reply();
  EXPECT_EQ(client.Quit(), vqSocketError::kNoError) << client.Reply();

  // The server records envelope addresses without their angle brackets.
  EXPECT_EQ(ReadWhole(dir_ / "0.from"), "me@example.test");
  EXPECT_EQ(ReadWhole(dir_ / "0.to"), "friend@example.test");
  const std::string data = ReadWhole(dir_ / "0.data");
  ASSERT_EQ(data.compare(0, 6, "Date: "), 0) << data;
  const size_t afterDate = data.find("\r\n") + 2;
  EXPECT_EQ(data.substr(afterDate),
            "From: <me@example.test>\r\nTo: <friend@example.test>\r\n"
            "Subject: Quorin Invitation\r\n"
            "\r\nHello,\r\n.\r\n.leading dot\r\n..two dots\r\nbare LF line\r\nlast line\r\n");
}

TEST_F(SmtpServerTest, AWrongPasswordFailsAtThePasswordStep) {
  vqSmtpClient client;
  ConnectClient(client);
  ASSERT_EQ(client.Ehlo("client.test"), vqSocketError::kNoError) << client.Reply();
  EXPECT_EQ(client.AuthLogin(Base64(kUser).c_str(), Base64("wrong password").c_str()),
            vqSocketError::kSmtpProtocol);
  EXPECT_EQ(std::string(client.Reply()).substr(0, 3), "535") << client.Reply();
  EXPECT_EQ(client.Quit(), vqSocketError::kNoError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "0.data"));
}

TEST_F(SmtpServerTest, HeloWithoutAuthenticationDelivers) {
  vqSmtpClient client;
  ConnectClient(client);
  ASSERT_EQ(client.Helo("client.test"), vqSocketError::kNoError) << client.Reply();
  ASSERT_EQ(client.SendMail("<friend@example.test>", "<me@example.test>", "Plain",
                            "\r\nbody\r\n"),
            vqSocketError::kNoError)
      << client.Reply();
  EXPECT_EQ(client.Quit(), vqSocketError::kNoError);
  const std::string data = ReadWhole(dir_ / "0.data");
  EXPECT_NE(data.find("Subject: Plain\r\n\r\nbody\r\n"), std::string::npos) << data;
  EXPECT_EQ(data.substr(data.size() - 6), "body\r\n");
}

}  // namespace

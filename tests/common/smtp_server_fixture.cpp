#include "tests/common/smtp_server_fixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/net/socket.h"
#include "tests/common/loopback_helper.h"

namespace {

// Debian's own interpreter: the first python3 on the PATH may be another installation that does
// not see Debian's packages.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

void SmtpServerFixture::SetUp() {
  const std::string probe = std::string(kPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    GTEST_SKIP() << kPython << " cannot import aiosmtpd (Debian package python3-aiosmtpd)";
  }
  ASSERT_FALSE(folder_.Path().empty());
  // A free port: bound to port 0 and let go again just before the server takes it. Another
  // program may take it in between; the server then says so and we try another.
  for (int attempt = 0; attempt < 3 && !StartServer(); ++attempt) {
  }
  ASSERT_TRUE(PathExists(folder_.File("ready"))) << "the SMTP server did not start";
}

bool SmtpServerFixture::StartServer() {
  if (server_ != nullptr) pclose(server_);
  server_ = nullptr;
  std::remove(folder_.File("failed").c_str());
  {
    vqSocket probeSocket;
    port_ = OpenLoopbackListener(probeSocket, 1);
  }
  if (port_ == 0) return false;
  const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tests/common/smtp_test_server.py";
  const std::string command = std::string(kPython) + " " + script + " " + folder_.Path() + " " +
                              std::to_string(port_) + " " + kUser + " '" + kPassword + "'";
  server_ = popen(command.c_str(), "w");
  if (server_ == nullptr) return false;
  for (int i = 0; i < 400; ++i) {
    if (PathExists(folder_.File("ready"))) return true;
    if (PathExists(folder_.File("failed"))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void SmtpServerFixture::TearDown() {
  if (server_ != nullptr) pclose(server_);
  server_ = nullptr;
}

std::string SmtpServerFixture::MessageFile(int index, const char* extension) const {
  return folder_.File(std::to_string(index) + extension);
}

std::string SmtpServerFixture::MessageFrom(int index) const {
  return ReadWhole(MessageFile(index, ".from"));
}

std::string SmtpServerFixture::MessageTo(int index) const {
  return ReadWhole(MessageFile(index, ".to"));
}

std::string SmtpServerFixture::MessageData(int index) const {
  return ReadWhole(MessageFile(index, ".data"));
}

bool SmtpServerFixture::HasMessage(int index) const {
  return PathExists(MessageFile(index, ".data"));
}

std::string SmtpServerFixture::Greetings() const { return ReadWhole(folder_.File("greetings")); }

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

bool SmtpTestServer::Available() {
  const std::string probe = std::string(kPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

bool SmtpTestServer::Start() {
  if (folder_.Path().empty()) return false;
  // A free port: bound to port 0 and let go again just before the server takes it. Another
  // program may take it in between; the server then says so and we try another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (StartOnce()) return true;
  }
  return false;
}

bool SmtpTestServer::StartOnce() {
  Stop();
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

void SmtpTestServer::Stop() {
  if (server_ != nullptr) pclose(server_);
  server_ = nullptr;
}

void SmtpServerFixture::SetUp() {
  if (!SmtpTestServer::Available()) {
    GTEST_SKIP() << kPython << " cannot import aiosmtpd (Debian package python3-aiosmtpd)";
  }
  ASSERT_TRUE(server_.Start()) << "the SMTP server did not start";
}

std::string SmtpTestServer::MessageFile(int index, const char* extension) const {
  return folder_.File(std::to_string(index) + extension);
}

std::string SmtpTestServer::MessageFrom(int index) const {
  return ReadWhole(MessageFile(index, ".from"));
}

std::string SmtpTestServer::MessageTo(int index) const {
  return ReadWhole(MessageFile(index, ".to"));
}

std::string SmtpTestServer::MessageData(int index) const {
  return ReadWhole(MessageFile(index, ".data"));
}

bool SmtpTestServer::HasMessage(int index) const {
  return PathExists(MessageFile(index, ".data"));
}

std::string SmtpTestServer::Greetings() const { return ReadWhole(folder_.File("greetings")); }

// SmtpServerFixture, and SmtpTestServer (the server alone, for other fixtures): a real SMTP
// server (Debian's python3-aiosmtpd, run by smtp_test_server.py) started for each test on
// 127.0.0.1 and a free port, with one accepted account and no TLS. It records what it was given,
// for the tests of the SMTP client, the mail thread and the invitation panel to read. A test is
// skipped when /usr/bin/python3 cannot import aiosmtpd.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/common/scratch_folder.h"

// The server itself, for fixtures that cannot derive from SmtpServerFixture (the window tests).
class SmtpTestServer {
 public:
  // The one account the server accepts.
  static constexpr const char* kUser = "quorin";
  static constexpr const char* kPassword = "s3cret pass";

  SmtpTestServer() = default;
  ~SmtpTestServer() { Stop(); }
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  // True when /usr/bin/python3 can import aiosmtpd (tests skip otherwise).
  static bool Available();
  // Starts the server on a free port of 127.0.0.1; false when it did not start.
  bool Start();
  // Closing the server's input stops it; waits for it to end. Nothing when it is not running.
  void Stop();

  int Port() const { return port_; }

  // The files of message `index` (0 for the first delivered): envelope sender and recipients
  // (without angle brackets, recipients one a line) and the content as delivered (unstuffed).
  // Empty while no such message arrived.
  std::string MessageFrom(int index) const;
  std::string MessageTo(int index) const;
  std::string MessageData(int index) const;
  bool HasMessage(int index) const;

  // Every HELO and EHLO the server was given, one line each: "HELO name\n" or "EHLO name\n".
  std::string Greetings() const;

 private:
  bool StartOnce();
  std::string MessageFile(int index, const char* extension) const;

  ScratchFolder folder_;
  int port_ = 0;
  FILE* server_ = nullptr;
};

class SmtpServerFixture : public ::testing::Test {
 protected:
  // The one account the server accepts.
  static constexpr const char* kUser = SmtpTestServer::kUser;
  static constexpr const char* kPassword = SmtpTestServer::kPassword;

  void SetUp() override;
  void TearDown() override { server_.Stop(); }

  int Port() const { return server_.Port(); }
  std::string MessageFrom(int index) const { return server_.MessageFrom(index); }
  std::string MessageTo(int index) const { return server_.MessageTo(index); }
  std::string MessageData(int index) const { return server_.MessageData(index); }
  bool HasMessage(int index) const { return server_.HasMessage(index); }
  std::string Greetings() const { return server_.Greetings(); }

 private:
  SmtpTestServer server_;
};

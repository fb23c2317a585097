// SmtpServerFixture: a real SMTP server (Debian's python3-aiosmtpd, run by smtp_test_server.py)
// started for each test on 127.0.0.1 and a free port, with one accepted account and no TLS. It
// records what it was given, for the tests of the SMTP client and of the mail thread to read.
// A test is skipped when /usr/bin/python3 cannot import aiosmtpd.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/common/scratch_folder.h"

class SmtpServerFixture : public ::testing::Test {
 protected:
  // The one account the server accepts.
  static constexpr const char* kUser = "quorin";
  static constexpr const char* kPassword = "s3cret pass";

  void SetUp() override;
  // Closing the server's input stops it; waits for it to end.
  void TearDown() override;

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
  bool StartServer();
  std::string MessageFile(int index, const char* extension) const;

  ScratchFolder folder_;
  int port_ = 0;
  FILE* server_ = nullptr;
};

// Checking a socket's last error in the tests of everything that uses sockets: on a mismatch the
// failure shows the socket's own text of the error it holds.
#pragma once

#include <gtest/gtest.h>

// Expects `socket` (a vqSocket, or anything with LastError() and ErrorText()) to hold `code`.
#define EXPECT_SOCKET_ERROR(socket, code) \
  EXPECT_EQ((socket).LastError(), (code)) << (socket).ErrorText()

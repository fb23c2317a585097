// vqSocket: lifecycle, error texts, receives with waits, sends to vanished or stalled peers,
// descriptor handling. Both ends run in this process on 127.0.0.1.
#include "support/net/socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/loopback_helper.h"
#include "tests/common/socket_checks.h"

namespace {

// Prints the error text with the code when an expectation on a socket fails.
const uint8_t kEight[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Construction opens nothing: both handles hold -1, the mark for no descriptor used throughout the
// class.
TEST(SocketTest, NewObjectHasDefaults) {
  vqSocket socket;
  EXPECT_EQ(socket.Port(), 2073);
  EXPECT_EQ(socket.Handle(), -1);
  EXPECT_EQ(socket.AcceptedHandle(), -1);
  EXPECT_EQ(socket.VersionMode(), 1);
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_FALSE(socket.IsBound());
  EXPECT_STREQ(socket.ErrorText(), "Socket exception: No exception reported");
}

// The texts are compared to the last character, trailing spaces included. Codes outside the table,
// such as 58 and -1, give the same text as code 1.
TEST(SocketTest, ErrorTextTable) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "Socket exception: No exception reported"},
      {1, "Socket exception: Invalid exception code"},
      {17, "Socket exception: Request timed out"},
      {27, "WinSock exception: Requested version in not supported"},
      {31, "Socket exception: Database block synchronization error"},
      {42, "IMAP protocol reported an error condition "},
      {48, "RPC protocol reported error condition "},
      {49, "Rsync protocol reported error condition "},
      {57, "Socket application reported an error"},
      {58, "Socket exception: Invalid exception code"},
      {-1, "Socket exception: Invalid exception code"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(SocketErrorText(c.code), c.text) << "code " << c.code;
  }
}

TEST(SocketTest, ErrorTextReplacesAnOutOfRangeCodeInTheObject) {
  vqSocket socket;
  // 75 lies past 57, the last code with a text of its own. Once the text has been asked for, the
  // object holds kInvalidCode and no longer the 75.
  socket.SetLastError(75);
  EXPECT_STREQ(socket.ErrorText(), "Socket exception: Invalid exception code");
  EXPECT_EQ(socket.LastError(), vqSocketError::kInvalidCode);
}

TEST(SocketTest, StartupChecksTheVersionMode) {
  // Each mode gets a fresh socket, so a Startup that succeeded before cannot hide a failure for
  // the next mode.
  for (int mode : {0, 1, 2, 3}) {
    vqSocket socket;
    socket.SetVersionMode(mode);
    EXPECT_EQ(socket.Startup(), 0) << "mode " << mode;
  }
  vqSocket socket;
  socket.SetVersionMode(7);
  EXPECT_EQ(socket.Startup(), -1);
  EXPECT_SOCKET_ERROR(socket, vqSocketError::kVersionNotSupported);
}

TEST(SocketTest, OpenAndSetupRefuseUnsupportedKinds) {
  vqSocket socket;
  EXPECT_EQ(socket.Open(3, 0, nullptr), -1);
  EXPECT_SOCKET_ERROR(socket, vqSocketError::kUnsupportedType);
  // Raw sockets are accepted for ICMP but not for TCP. The code tells who refused:
  // kUnsupportedType is the class's own check, kInitFailed a socket that could not be set up.
  EXPECT_EQ(socket.Setup(kSocketFamilyIPv4, kSocketTypeRaw, kSocketProtocolTcp, 0, nullptr), -1);
  EXPECT_SOCKET_ERROR(socket, vqSocketError::kUnsupportedType);

  // A raw ICMP socket is allowed by the check; the system may still refuse it without privilege.
  vqSocket raw;
  // Both outcomes pass, since the result depends on the privileges of the test process; only the
  // error code of a refusal is fixed.
  if (raw.Setup(kSocketFamilyIPv4, kSocketTypeRaw, kSocketProtocolIcmp, 0, nullptr) < 0) {
    EXPECT_SOCKET_ERROR(raw, vqSocketError::kInitFailed);
  }

  vqSocket badPort;
  // 65536 is one more than a 16-bit port can hold. Cut to 16 bits it would become 0, which asks
  // the system for any free port, so it has to be refused rather than converted.
  EXPECT_EQ(badPort.Open(kSocketKindTcp, 65536, nullptr), -1);
  EXPECT_SOCKET_ERROR(badPort, vqSocketError::kInitFailed);
  // A failed Open leaves no descriptor behind for the caller to close.
  EXPECT_EQ(badPort.Handle(), -1);
}

TEST(SocketTest, OpenResolvesOnlyWhatItCan) {
  vqSocket socket;
  EXPECT_GE(socket.Open(kSocketKindTcp, 0, "localhost"), 0) << socket.ErrorText();
  // Longer than any host name: refused before any lookup.
  std::string tooLong(1100, 'a');
  vqSocket bad;
  // This failure has its own code, kResolveFailed, so a caller can tell a bad name from a socket
  // that could not be made.
  EXPECT_EQ(bad.Open(kSocketKindTcp, 0, tooLong.c_str()), -1);
  EXPECT_SOCKET_ERROR(bad, vqSocketError::kResolveFailed);
}

TEST(SocketTest, PeerNameAndPortBeforeAndAfterAccept) {
  LoopbackPair pair;
  char name[kSocketNameBufferSize];
  // Filling the buffer with 'x' shows that the call writes both the text and its terminator even
  // when there is no peer.
  memset(name, 'x', sizeof(name));
  vqSocket fresh;
  int port = -1;
  // With no peer the call still succeeds in filling its outputs: port goes from -1 to 0 and the
  // name becomes the all-zero address.
  EXPECT_EQ(fresh.PeerNameAndPort(name, &port), 0);
  EXPECT_STREQ(name, "0.0.0.0");
  EXPECT_EQ(port, 0);

  ASSERT_TRUE(pair.Open());
  // The peer of the accepted end is the client, so the port reported here is the client's local
  // port, not the one listened on. It comes back both as the result and through the pointer.
  EXPECT_EQ(pair.listener.PeerNameAndPort(name, &port), LocalPort(pair.ClientHandle()));
  EXPECT_STREQ(name, "127.0.0.1");
  EXPECT_EQ(port, LocalPort(pair.ClientHandle()));
  EXPECT_EQ(pair.listener.PeerPort(), port);
  EXPECT_TRUE(pair.client.IsConnected());
  EXPECT_TRUE(pair.listener.IsBound());
}

TEST(SocketTest, AcceptPendingTakesOnlyAConnectionAlreadyThere) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_NE(port, 0);
  // An empty queue is no error: AcceptPending returns at once with kNothingPending, and no
  // accepted handle is stored.
  EXPECT_EQ(listener.AcceptPending(), vqSocket::kNothingPending);
  EXPECT_EQ(listener.AcceptedHandle(), -1);

  vqSocket client;
  ASSERT_GE(client.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
  ASSERT_EQ(client.Connect(), 0);
  // A listening socket becomes readable when a connection is waiting. Without this wait
  // AcceptPending, which does not block, could run before the connection is in the queue.
  ASSERT_EQ(listener.WaitReadable(listener.Handle(), 5, 0), 1);
  const int accepted = listener.AcceptPending();
  EXPECT_GE(accepted, 0);
  EXPECT_EQ(listener.AcceptedHandle(), accepted);
  EXPECT_EQ(listener.PeerPort(), LocalPort(client.Handle()));
  // The one connection has been taken, so the queue is empty again.
  EXPECT_EQ(listener.AcceptPending(), vqSocket::kNothingPending);

  vqSocket closed;
  // A socket that was never opened gives -1, so callers must keep this apart from kNothingPending,
  // after which they may simply try again.
  EXPECT_EQ(closed.AcceptPending(), -1);
  EXPECT_SOCKET_ERROR(closed, vqSocketError::kAcceptFailed);
}

TEST(SocketTest, ReceiveReturnsAShortCountAfterTheWait) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  ASSERT_EQ(pair.client.SendAll(kEight, 8), 8);
  uint8_t buffer[20];
  // Twenty bytes are wanted and eight come. When the wait runs out, the eight are returned as a
  // success with no error set, so a caller must compare the count with what it asked for.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 20, 0, kShortWaitMicros), 8);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kNoError);
  EXPECT_EQ(memcmp(buffer, kEight, 8), 0);
  EXPECT_EQ(pair.listener.BytesReceived(), 8);
}

TEST(SocketTest, ReceiveOfNothingTimesOut) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  uint8_t buffer[20];
  // Unlike the short count above, a wait that ends with no byte at all is a failure: -1 and
  // kTimedOut.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 20, 0, kShortWaitMicros), -1);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kTimedOut);
  // A socket that is not open times out at once instead of waiting.
  vqSocket closed;
  // The wait is an hour long, so a version that really waited on handle -1 would hang the test.
  EXPECT_EQ(closed.ReceiveWait(-1, buffer, 20, 3600, 0), -1);
  EXPECT_SOCKET_ERROR(closed, vqSocketError::kTimedOut);
}

TEST(SocketTest, ReceiveReportsAPeerThatClosed) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  ASSERT_EQ(pair.client.SendAll(kEight, 8), 8);
  pair.client.Close();
  uint8_t buffer[20];
  // The eight bytes sent before the close are still delivered, but the error is already
  // kDisconnected because the close cut the request for 20 short. A positive count therefore does
  // not mean that the peer is still there.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 20, 2, 0), 8);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kDisconnected);
  // With the queued bytes gone, the same close now gives -1.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 20, 2, 0), -1);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kDisconnected);
}

TEST(SocketTest, ReceiveCollectsBytesThatTrickleIn) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  std::thread sender([&] {
    for (int i = 0; i < 4; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      // Each pass sends the next two bytes of kEight: 1 and 2 first, 7 and 8 in the last pass. In
      // all this takes about 120 ms, well inside the receive's two seconds.
      EXPECT_EQ(pair.client.SendAll(kEight + 2 * i, 2), 2);
    }
  });
  uint8_t buffer[8];
  // One call has to gather all four pieces; returning after the first would give 2.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 8, 2, 0), 8);
  // The thread uses pair by reference, and destroying a std::thread that was not joined ends the
  // process.
  sender.join();
  EXPECT_EQ(memcmp(buffer, kEight, 8), 0);
}

// A peek leaves the bytes queued, so a second peek sees the same bytes again: asking for more
// than has arrived must give what is there, never those bytes repeated to fill the buffer.
TEST(SocketTest, PeekOfMoreThanHasArrivedGivesEachByteOnce) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  ASSERT_EQ(pair.client.SendAll(kEight, 8), 8);
  uint8_t buffer[20];
  // 0xEE does not occur in kEight, so a byte written behind the eighth would show.
  memset(buffer, 0xEE, sizeof(buffer));
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 20, 0, kShortWaitMicros,
                                      kSocketFlagPeek),
            8);
  EXPECT_EQ(memcmp(buffer, kEight, 8), 0);
  EXPECT_EQ(buffer[8], 0xEE);  // nothing written past what arrived
  // Peeked bytes count as received, but each only once, although the peek asked for 20.
  EXPECT_EQ(pair.listener.BytesReceived(), 8);
  // A peek that the queued bytes fill, then the bytes themselves: still all there.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 4, 2, 0, kSocketFlagPeek), 4);
  EXPECT_EQ(memcmp(buffer, kEight, 4), 0);
  // Only this receive without the peek flag takes the bytes out of the queue.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 8, 2, 0), 8);
  EXPECT_EQ(memcmp(buffer, kEight, 8), 0);
  // Nothing queued: a peek times out like any receive.
  EXPECT_EQ(pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 4, 0, kShortWaitMicros,
                                      kSocketFlagPeek),
            -1);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kTimedOut);
}

TEST(SocketTest, SendToAPeerThatHasGoneFailsWithoutSignal) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  pair.client.Close();
  std::vector<uint8_t> block(64 * 1024, 0x55);
  long result = 0;
  // The first sends may still be taken by the system; the peer's reset then fails the next one.
  // A SIGPIPE would end this process here.
  for (int i = 0; i < 50 && result >= 0; ++i) {
    result = pair.listener.Send(pair.ServerHandle(), block.data(), block.size());
    // The pause gives the peer's reset time to come back before the next send. Fifty passes bound
    // the loop to roughly a quarter of a second of pauses.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(result, -1);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kTransmitFailed);
}

TEST(SocketTest, SendToAPeerThatStopsReadingTimesOut) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  // This limit must be set before the send. Without it, a send to a peer that never reads could
  // block for good.
  pair.listener.SetSendWait(0, kShortWaitMicros);
  // Far more than the two socket buffers hold, and the client never reads.
  std::vector<uint8_t> block(64 * 1024 * 1024, 0xAA);
  // A send that stops halfway is a failure as a whole, although part of the block has gone out.
  // The stream is then cut at an unknown place for the peer.
  EXPECT_EQ(pair.listener.Send(pair.ServerHandle(), block.data(), block.size()), -1);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kTransmitFailed);
  // The count lies strictly between nothing and the whole block: BytesSent tells how far a failed
  // send came.
  EXPECT_GT(pair.listener.BytesSent(), 0);
  EXPECT_LT(pair.listener.BytesSent(), static_cast<int64_t>(block.size()));
}

TEST(SocketTest, WaitsWorkOnADescriptorAbove1023) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  // The fd_set that select uses holds descriptors only up to 1023, and a higher one would be
  // written outside it. Duplicating the server end to 1500 or above shows that the waits do not
  // have this limit.
  int high = DuplicateAbove(pair.ServerHandle(), 1500);
  ASSERT_GE(high, 1500);
  // With nothing queued the wait ends after 1 ms with 0, which means time ran out; 1 means
  // readable.
  EXPECT_EQ(pair.listener.WaitReadable(high, 0, 1000), 0);
  ASSERT_EQ(pair.client.SendAll(kEight, 8), 8);
  EXPECT_EQ(pair.listener.WaitReadable(high, 2, 0), 1);
  uint8_t buffer[8];
  EXPECT_EQ(pair.listener.ReceiveWait(high, buffer, 8, 2, 0), 8);
  // The duplicate refers to the same connection as ServerHandle, so what is sent on it reaches the
  // client.
  EXPECT_EQ(pair.listener.Send(high, kEight, 8), 8);
  EXPECT_EQ(ReadExactly(pair.ClientHandle(), 8), std::vector<uint8_t>(kEight, kEight + 8));
  // CloseHandleRef sets the variable it is given to -1, so the copy is handed over and high keeps
  // the number for the check below.
  int32_t holder = high;
  vqSocket::CloseHandleRef(holder);
  EXPECT_EQ(holder, -1);
  EXPECT_FALSE(DescriptorIsOpen(high));
}

TEST(SocketTest, CloseReleasesEachHandleOnce) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  // Close resets both members to -1, so the numbers are saved first to ask the system about them
  // afterwards.
  int own = pair.listener.Handle();
  int accepted = pair.listener.AcceptedHandle();
  pair.listener.Close();
  EXPECT_EQ(pair.listener.Handle(), -1);
  EXPECT_EQ(pair.listener.AcceptedHandle(), -1);
  EXPECT_FALSE(pair.listener.IsBound());
  EXPECT_FALSE(DescriptorIsOpen(own));
  EXPECT_FALSE(DescriptorIsOpen(accepted));
  // The numbers are free again; a second Close must not touch whoever gets them next.
  vqSocket other;
  // The system gives out the lowest free descriptor number, so this socket normally gets one of
  // those just closed. A stale close in the listener would then hit it.
  ASSERT_GE(other.Open(kSocketKindTcp, 0, nullptr), 0);
  int reused = other.Handle();
  // All three ways of closing are tried on the emptied object, since each must find -1 and leave
  // the system alone.
  pair.listener.Close();
  pair.listener.CloseOwnHandle();
  pair.listener.CloseAccepted();
  EXPECT_TRUE(DescriptorIsOpen(reused));
}

TEST(SocketTest, ReleasedHandlesOutliveTheSocketThatGaveThemAway) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  int accepted = -1;
  int client = -1;
  {
    // The accepted end goes to a session record, the client end to its peer record.
    accepted = pair.listener.ReleaseAccepted();
    // Releasing hands the descriptor to the caller and clears the member. From here on the caller
    // has to close it.
    client = pair.client.ReleaseHandle();
    EXPECT_EQ(pair.listener.AcceptedHandle(), -1);
    EXPECT_EQ(pair.client.Handle(), -1);
    EXPECT_FALSE(pair.client.IsConnected());
    EXPECT_EQ(pair.listener.ReleaseAccepted(), -1);  // nothing left to give
    // Neither Close may reach the released descriptors, which the checks after this block confirm.
    pair.listener.Close();
    pair.client.Close();
  }
  ASSERT_TRUE(DescriptorIsOpen(accepted));
  ASSERT_TRUE(DescriptorIsOpen(client));
  // The connection still carries bytes between the two released ends.
  vqSocket sender;
  static const uint8_t kHello[5] = {'h', 'e', 'l', 'l', 'o'};
  // sender was never opened: Send works on the handle it is given, so any object can send on a
  // descriptor that another one made.
  ASSERT_EQ(sender.Send(accepted, kHello, sizeof(kHello)), 5);
  EXPECT_EQ(ReadExactly(client, 5), std::vector<uint8_t>(kHello, kHello + 5));
  // holder is set to -1 by each close, while accepted and client keep their numbers for the final
  // checks.
  int32_t holder = accepted;
  vqSocket::CloseHandleRef(holder);
  holder = client;
  vqSocket::CloseHandleRef(holder);
  EXPECT_FALSE(DescriptorIsOpen(accepted));
  EXPECT_FALSE(DescriptorIsOpen(client));
}

TEST(SocketTest, APortCanBeHostedAgainRightAfterASession) {
  int port = 0;
  {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open());
    port = pair.port;
    ASSERT_EQ(pair.client.SendAll(kEight, 8), 8);
    // The bytes are read before the host closes. On Linux, closing with received data still unread
    // sends a reset instead of the normal close, and no TIME_WAIT would be left to test.
    ASSERT_EQ(ReadExactly(pair.ServerHandle(), 8).size(), 8u);
    // The host closes first, so its end of the session lingers in TIME_WAIT on the port.
    pair.listener.Close();
    uint8_t byte;
    // A result of 0 or less is how the client sees that the host has closed. The client's own end
    // closes when the block ends, which completes the shutdown of the connection.
    EXPECT_LE(pair.client.ReceiveWait(pair.ClientHandle(), &byte, 1, 2, 0), 0);  // the close
  }
  vqSocket again;
  ASSERT_GE(again.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
  // On Linux, binding to a port with a connection in TIME_WAIT fails unless the socket allows
  // address reuse. If Open or Bind stopped setting that, a host could not start a new session for
  // about a minute.
  EXPECT_EQ(again.Bind(), 0) << again.ErrorText();
  EXPECT_EQ(again.Listen(5), 0);
}

TEST(SocketTest, BindToAPortInUseFails) {
  vqSocket first;
  int port = OpenLoopbackListener(first, 5);
  ASSERT_NE(port, 0);
  vqSocket second;
  ASSERT_GE(second.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
  // The address reuse needed by the test above must not let two sockets share a port while one of
  // them is listening.
  EXPECT_EQ(second.Bind(), -1);
  EXPECT_SOCKET_ERROR(second, vqSocketError::kBindFailed);
  EXPECT_FALSE(second.IsBound());
}

TEST(SocketTest, ConnectToAPortNobodyListensOnFails) {
  vqSocket probe;
  // Listening first and closing again yields a port number that was free a moment ago, so the
  // connect below finds nobody there.
  int port = OpenLoopbackListener(probe, 1);
  ASSERT_NE(port, 0);
  probe.Close();
  vqSocket client;
  ASSERT_GE(client.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
  EXPECT_EQ(client.Connect(), -1);
  EXPECT_SOCKET_ERROR(client, vqSocketError::kConnectFailed);
  EXPECT_FALSE(client.IsConnected());
}

TEST(SocketTest, ShutdownFromAnotherThreadWakesABlockedAccept) {
  vqSocket listener;
  ASSERT_NE(OpenLoopbackListener(listener, 5), 0);
  int result = 0;
  std::thread acceptor([&] { result = listener.Accept(); });
  // The pause lets the thread reach the blocking Accept, so that the shutdown has something to
  // wake.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Shutdown is used and not Close, because on Linux closing a descriptor does not reliably wake a
  // thread blocked on it, and its number could be reused under that thread.
  listener.Shutdown();
  acceptor.join();
  EXPECT_EQ(result, -1);
  EXPECT_SOCKET_ERROR(listener, vqSocketError::kAcceptFailed);
  EXPECT_GE(listener.Handle(), 0);  // shut down, still ours to close
}

TEST(SocketTest, ShutdownWakesABlockedReceive) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  long result = 0;
  std::thread receiver([&] {
    uint8_t buffer[20];
    // The wait is two hours, so the test can only finish in reasonable time if Shutdown really
    // wakes the receive.
    result = pair.listener.ReceiveWait(pair.ServerHandle(), buffer, 20, 7200, 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pair.listener.Shutdown();
  receiver.join();
  EXPECT_EQ(result, -1);
}

TEST(SocketTest, HostLookups) {
  std::unique_ptr<vqHostEntry> byName = vqSocket::LookupHost("localhost");
  ASSERT_TRUE(byName);
  ASSERT_GE(byName->addressCount, 1);
  // localhost may have several addresses in any order, so it is enough that one of them is
  // 127.0.0.1. The four bytes are stored in the order they are written.
  bool loopback = false;
  for (int i = 0; i < byName->addressCount; ++i) {
    const uint8_t* ip = byName->addresses[i];
    loopback = loopback || (ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1);
  }
  EXPECT_TRUE(loopback);

  // An address given as text also works as a lookup key: the entry has some name, which depends on
  // the system, and exactly one address.
  std::unique_ptr<vqHostEntry> byAddress = vqSocket::LookupHost("127.0.0.1");
  ASSERT_TRUE(byAddress);
  EXPECT_GT(strlen(byAddress->name), 0u);
  EXPECT_EQ(byAddress->addressCount, 1);

  // A null name and one that is too long give an empty pointer, so callers must test the result
  // before using it.
  EXPECT_FALSE(vqSocket::LookupHost(nullptr));
  EXPECT_FALSE(vqSocket::LookupHost(std::string(1100, 'a').c_str()));

  vqSocket socket;
  char name[kSocketNameBufferSize];
  EXPECT_EQ(socket.GetLocalHostName(name), 0);
  EXPECT_GT(strlen(name), 0u);
}

// Rounding up keeps a short wait from turning into none: 1001 us become 2 ms, and 1 us becomes 1
// ms. Negative times count as 0. 2147483 s still fit into an int as 2147483000 ms, while 2147484 s
// would not and are held at 2147483647.
TEST(SocketTest, WaitTimesBecomeMillisecondsRoundedUp) {
  struct Case {
    int seconds;
    int microseconds;
    int milliseconds;
  } cases[] = {
      {0, 0, 0},         {0, 1, 1},        {0, 1000, 1},         {0, 1001, 2},
      {2, 0, 2000},      {2, 500000, 2500}, {7200, 0, 7200000},  {-1, -5, 0},
      {2147483, 0, 2147483000}, {2147484, 0, 2147483647}, {2147483647, 999999, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SocketWaitMilliseconds(c.seconds, c.microseconds), c.milliseconds)
        << c.seconds << " s " << c.microseconds << " us";
  }
}

TEST(SocketTest, SignalsDoNotBreakBlockedCalls) {
  // The handler has to be in place before the first signal is sent. A caught signal can end a
  // blocked system call early with EINTR, and the socket must then carry on instead of reporting a
  // failure.
  CatchInterruptSignal();
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_NE(port, 0);
  // Accept fails with -1, so -2 marks a call that never finished. received also stays at -2 when
  // the accept fails.
  std::atomic<int> accepted{-2};
  std::atomic<long> received{-2};
  uint8_t buffer[8] = {};
  std::thread server([&] {
    accepted = listener.Accept();
    if (accepted >= 0) received = listener.ReceiveWait(accepted, buffer, 8, 7200, 0);
  });
  auto interruptFor = [&](int milliseconds) {
    // 100 ms give ten signals, 10 ms apart, so several arrive while the thread is blocked.
    for (int i = 0; i < milliseconds / 10; ++i) {
      InterruptThread(server);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  interruptFor(100);  // inside Accept
  vqSocket client;
  ASSERT_GE(client.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
  ASSERT_EQ(client.Connect(), 0);
  interruptFor(100);  // inside the receive
  ASSERT_EQ(client.SendAll(kEight, 8), 8);
  // buffer is a plain array written by the server thread; only after the join may it be read here.
  server.join();
  EXPECT_GE(accepted.load(), 0) << listener.ErrorText();
  EXPECT_EQ(received.load(), 8) << listener.ErrorText();
  EXPECT_EQ(memcmp(buffer, kEight, 8), 0);
}

TEST(SocketTest, OneThreadSendsWhileAnotherReceivesOnTheSameSocket) {
  // The chat session's pattern: the receive thread reads while the GUI thread sends, both through
  // the same object (separate counts, shared error code).
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  vqSocket& shared = pair.listener;
  const int handle = pair.ServerHandle();
  // Each block is a 20-byte header and 40 bytes of data, so 200 of them make 12000 bytes in each
  // direction.
  constexpr int kBlocks = 200;
  int receivedBlocks = 0;
  std::thread receiver([&] {
    uint8_t data[64];
    for (int i = 0; i < kBlocks; ++i) {
      BlockHeader header;
      // The header must be read first, as it gives ReceiveBlockData its length; when it fails, the
      // || skips the data. Both steps judge by the returned code, because the sending thread may
      // overwrite the shared error at any moment.
      if (shared.ReceiveBlockHeader(handle, &header, 5, 0) != vqSocketError::kNoError ||
          shared.ReceiveBlockData(handle, data, sizeof(data), header, 5, 0) !=
              vqSocketError::kNoError) {
        return;
      }
      ++receivedBlocks;
    }
  });
  std::thread echo([&] {  // the peer: answers every block it gets with one of its own
    uint8_t data[64];
    for (int i = 0; i < kBlocks; ++i) {
      BlockHeader header;
      if (pair.client.ReceiveBlockHeader(pair.ClientHandle(), &header, 5, 0) !=
              vqSocketError::kNoError ||
          pair.client.ReceiveBlockData(pair.ClientHandle(), data, sizeof(data), header, 5, 0) !=
              vqSocketError::kNoError ||
          pair.client.SendBlock(pair.ClientHandle(), data, header.length.Get()) !=
              vqSocketError::kNoError) {
        // Giving up here cannot hang the test: the receiver gets no more answers and ends after
        // its own five-second wait.
        return;
      }
    }
  });
  const uint8_t line[40] = {};
  int sentBlocks = 0;
  for (int i = 0; i < kBlocks; ++i) {
    // Failures are counted and not asserted, because leaving the test here would destroy two
    // threads that are still running.
    if (shared.SendBlock(handle, line, sizeof(line)) == vqSocketError::kNoError) ++sentBlocks;
    (void)shared.BytesReceived();  // read across threads: atomics
  }
  echo.join();
  receiver.join();
  EXPECT_EQ(sentBlocks, kBlocks);
  // receivedBlocks is a plain int, which is fine because it is read only after its thread has been
  // joined.
  EXPECT_EQ(receivedBlocks, kBlocks);
}

}  // namespace

/*
 * Checks the connection state a PeerSession carries: its values when new, what Reset puts back,
 * and how CloseConnection deals with one descriptor held in two fields. The first two tests share
 * one list of expected values, so a new session and a reset one are held to the same state. The
 * last test uses a real loopback connection, because it has to see whether the descriptor itself
 * gets closed.
 */
#include "app/peer_session.h"

#include <gtest/gtest.h>

#include "tests/common/loopback_helper.h"

namespace {

// Leaves out the screen name, the address and the second handle: Reset keeps those three, and this
// list has to hold after it too.
void ExpectFreshConnectionFields(const PeerSession& peer) {
  EXPECT_EQ(peer.socketHandle.load(), -1);
  EXPECT_EQ(peer.peerPort.load(), -1);
  EXPECT_EQ(peer.timeoutSeconds.load(), 300);
  EXPECT_EQ(peer.timeoutMicroseconds.load(), 0);
  EXPECT_STREQ(peer.UserName().c_str(), "anybody");
  EXPECT_EQ(peer.bytesReceived.load(), 0u);
  EXPECT_EQ(peer.bytesSent.load(), 0u);
  EXPECT_EQ(peer.authTime.load(), 0u);
}

TEST(PeerSessionTest, Construction) {
  PeerSession peer;
  ExpectFreshConnectionFields(peer);
  EXPECT_STREQ(peer.ScreenName().c_str(), "");
  EXPECT_STREQ(peer.Address().c_str(), "");
  EXPECT_EQ(peer.secondSocketHandle.load(), -1);
}

TEST(PeerSessionTest, ResetKeepsTheScreenNameAddressAndSecondHandle) {
  PeerSession peer;
  // Each field gets a value other than its starting one, so a field that Reset missed, or cleared
  // wrongly, shows up below.
  peer.socketHandle = 7;
  peer.secondSocketHandle = 7;
  peer.peerPort = 59152;
  peer.timeoutSeconds = 5;
  peer.timeoutMicroseconds = 9;
  peer.bytesReceived = 100;
  peer.bytesSent = 200;
  peer.authTime = 1700000000;
  peer.SetUserName("bob");
  peer.SetScreenName("Bobby");
  peer.SetAddress("10.0.0.2");
  peer.Reset();
  ExpectFreshConnectionFields(peer);
  EXPECT_STREQ(peer.ScreenName().c_str(), "Bobby");
  EXPECT_STREQ(peer.Address().c_str(), "10.0.0.2");
  EXPECT_EQ(peer.secondSocketHandle.load(), 7);
}

TEST(PeerSessionTest, TheConnectionIsClosedOnceThroughEitherHandle) {
  for (bool throughSecond : {true, false}) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open());
    PeerSession peer;
    const int handle = pair.listener.ReleaseAccepted();
    peer.AttachConnection(handle);
    EXPECT_EQ(peer.socketHandle.load(), handle);
    EXPECT_EQ(peer.secondSocketHandle.load(), handle);
    if (!throughSecond) peer.secondSocketHandle = -1;  // a session that dropped its second holder
    EXPECT_TRUE(peer.CloseConnection());
    EXPECT_EQ(peer.socketHandle.load(), -1);
    EXPECT_EQ(peer.secondSocketHandle.load(), -1);
    EXPECT_FALSE(DescriptorIsOpen(handle));
    // The number is free again: a second close must leave whoever takes it next alone.
    vqSocket next;
    ASSERT_GE(next.Open(kSocketKindTcp, 0, nullptr), 0);
    // Both fields are -1 by now, so this call has no descriptor to close and still returns true.
    EXPECT_TRUE(peer.CloseConnection());
    EXPECT_TRUE(DescriptorIsOpen(next.Handle()));
  }
}

}  // namespace

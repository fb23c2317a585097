// Both sides of the authentication exchange against each other, through a tap that shows the
// frames on the wire.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "cscr_test_helper.h"
#include "sessions/control/cscr.h"

namespace {

constexpr int64_t kFixedTime = 1712345678;
int64_t FixedClock() { return kFixedTime; }

struct ExchangeResult {
  int accepted = -99;
  int connected = -99;
  Bytes toAccepting;
  Bytes toConnecting;
};

// Connecting and accepting side through a tap; both ends closed afterwards.
ExchangeResult RunExchange(TestSide& connecting, TestSide& accepting) {
  ExchangeResult r;
  WireTap tap;
  if (!tap.Open(connecting, accepting)) return r;
  PrepareSide(accepting, 10);
  PrepareSide(connecting, 10);
  std::thread acceptor([&] {
    r.accepted = CscrAuthAccept(accepting.app, 1, accepting.socket, accepting.Peer());
  });
  r.connected = CscrAuthConnect(connecting.app, 1, connecting.socket, connecting.Peer());
  acceptor.join();
  connecting.Peer().CloseConnection();
  accepting.Peer().CloseConnection();
  r.toAccepting = tap.ToAccepting();
  r.toConnecting = tap.ToConnecting();
  return r;
}

std::string LastReport(const TestSide& side) {
  const auto reports = side.Reports();
  return reports.empty() ? std::string() : reports.back();
}

TEST(CscrExchangeTest, SameKeyAuthenticatesWithTheTenMessagesOnTheWire) {
  TestSide connecting("client");
  TestSide accepting("host");
  accepting.app.clockSource = FixedClock;
  const ExchangeResult r = RunExchange(connecting, accepting);
  EXPECT_EQ(r.accepted, 1);
  EXPECT_EQ(r.connected, 1);
  EXPECT_TRUE(Contains(LastReport(accepting), "CSCR auth successful"));
  EXPECT_TRUE(Contains(LastReport(connecting), "CSCR auth successful"));
  EXPECT_EQ(accepting.Reports().size(), 2u);
  EXPECT_EQ(connecting.Reports().size(), 2u);
  // The accepting side's lines name the peer, with the user name it sealed once it is known.
  EXPECT_TRUE(Contains(accepting.Reports()[0], "anybody@127.0.0.1 40000 CSCR auth required"));
  EXPECT_TRUE(Contains(LastReport(accepting), "client@127.0.0.1 40000 CSCR auth successful"));
  EXPECT_EQ(std::string(accepting.Peer().UserName().c_str()), "client");
  EXPECT_EQ(accepting.Peer().authTime.load(), static_cast<uint32_t>(kFixedTime));

  // Connecting to accepting: 'W', 1282, 770, 157, and the acknowledgement: a header alone whose
  // length says 770.
  std::vector<TappedFrame> up;
  ASSERT_TRUE(SplitFrames(r.toAccepting, {false, false, false, false, true}, &up));
  ASSERT_EQ(up.size(), 5u);
  EXPECT_EQ(up[0].header.kind, RefKind('W', 'V'));
  EXPECT_EQ(up[0].header.length, 0u);
  for (size_t i : {1, 2, 3}) EXPECT_EQ(up[i].header.kind, kRefDataKind) << i;
  EXPECT_EQ(up[1].header.length, 1282u);
  EXPECT_EQ(up[2].header.length, 770u);
  EXPECT_EQ(up[3].header.length, 157u);
  EXPECT_EQ(up[4].header.kind, kRefDataKind);
  EXPECT_EQ(up[4].header.length, 770u);
  for (const TappedFrame& f : up) {
    EXPECT_EQ(f.header.checkWord, 0xFEFEu);
    EXPECT_EQ(f.header.value, 0u);
  }

  // Accepting to connecting: 1282, 'W', 'W', 157, 'W'.
  std::vector<TappedFrame> down;
  ASSERT_TRUE(SplitFrames(r.toConnecting, {}, &down));
  ASSERT_EQ(down.size(), 5u);
  EXPECT_EQ(down[0].header.kind, kRefDataKind);
  EXPECT_EQ(down[0].header.length, 1282u);
  EXPECT_EQ(down[3].header.kind, kRefDataKind);
  EXPECT_EQ(down[3].header.length, 157u);
  for (size_t i : {1, 2, 4}) {
    EXPECT_EQ(down[i].header.kind, 0x5756u) << i;
    EXPECT_EQ(down[i].header.length, 0u) << i;
  }

  // Read independently: the session certificate opens with its own key material to the peer's
  // address, port and the accepting side's time; the client's carries the same plain bytes under
  // key material of its own; the user name opens to "client"; challenge and answer open under the
  // key to the same 128 bytes.
  const RefCertificate session = RefReadCertBlock(down[0].payload);
  const RefCertificate client = RefReadCertBlock(up[1].payload);
  const auto sessionPlain = RefOpenCertificate(session);
  const auto clientPlain = RefOpenCertificate(client);
  ASSERT_TRUE(sessionPlain && clientPlain);
  EXPECT_TRUE(*sessionPlain == *clientPlain);
  EXPECT_NE(session.keyMaterial, client.keyMaterial);
  EXPECT_EQ(RefU32(*sessionPlain, 0), 9u);
  EXPECT_EQ(std::string(sessionPlain->begin() + 4, sessionPlain->begin() + 13), "127.0.0.1");
  EXPECT_EQ(RefU32(*sessionPlain, 13), 40000u);
  EXPECT_EQ(RefU32(*sessionPlain, 17), static_cast<uint32_t>(kFixedTime));
  EXPECT_EQ(down[0].payload[0], 1);
  EXPECT_EQ(down[0].payload[1], 0);
  EXPECT_TRUE(Bytes(down[0].payload.begin() + 96, down[0].payload.begin() + 258) == Bytes(162, 0));

  uint32_t n = 0;
  const auto name = RefOpenCertificate(RefReadAuthBlock(up[2].payload, &n));
  ASSERT_TRUE(name);
  EXPECT_EQ(n, 6u);
  EXPECT_TRUE(*name == FromText("client"));
  EXPECT_EQ(up[2].payload[1], 3);
  EXPECT_TRUE(Bytes(up[2].payload.begin() + 106, up[2].payload.begin() + 258) == Bytes(152, 0));
  EXPECT_TRUE(Bytes(up[2].payload.begin() + 258, up[2].payload.begin() + 266) ==
              Bytes(up[2].payload.begin() + 514, up[2].payload.begin() + 522));

  const auto challenge = RefOpenBuffer(up[3].payload, kTestKey);
  const auto answer = RefOpenBuffer(down[3].payload, kTestKey);
  ASSERT_TRUE(challenge && answer);
  EXPECT_EQ(up[3].payload[0], 3);
  EXPECT_EQ(down[3].payload[0], 3);
  EXPECT_EQ(challenge->size(), 128u);
  EXPECT_TRUE(*challenge == *answer);
  // A fresh salt: the answer is not the certificate sent back.
  EXPECT_NE(up[3].payload, down[3].payload);
}

TEST(CscrExchangeTest, DifferentKeysAreRefusedAtThePasswordCertificate) {
  TestSide connecting("client");
  TestSide accepting("host");
  accepting.app.SetShared(accepting.app.sessionKey, "another session key");
  const ExchangeResult r = RunExchange(connecting, accepting);
  EXPECT_EQ(r.accepted, 0);
  EXPECT_EQ(r.connected, 0);
  const std::string refused = LastReport(accepting);
  EXPECT_TRUE(Contains(refused, "CSCR auth failed bad client pcert"));
  EXPECT_TRUE(Contains(refused, "Clib exception error code 55004") ||
              Contains(refused, "Clib exception error code 55005"))
      << refused;
  EXPECT_TRUE(Contains(LastReport(connecting), "CSCR auth failed server unable to accept pcert"));
  EXPECT_EQ(accepting.Peer().authTime.load(), 0u);

  // The notice is the received certificate's header with length 0, and the last thing sent.
  std::vector<TappedFrame> down;
  ASSERT_TRUE(SplitFrames(r.toConnecting, {}, &down));
  ASSERT_EQ(down.size(), 4u);
  EXPECT_EQ(down[3].header.kind, kRefDataKind);
  EXPECT_EQ(down[3].header.length, 0u);
}

TEST(CscrExchangeTest, AShortSessionKeyFailsBeforeThePasswordCertificateLeaves) {
  TestSide connecting("client");
  TestSide accepting("host");
  connecting.app.SetShared(connecting.app.sessionKey, "short");
  const ExchangeResult r = RunExchange(connecting, accepting);
  EXPECT_EQ(r.connected, 0);
  EXPECT_EQ(r.accepted, 0);
  const std::string failed = LastReport(connecting);
  EXPECT_TRUE(Contains(failed, "CSCR auth failed error generating password cert"));
  EXPECT_TRUE(Contains(failed, "Clib exception error code 55002"));
  // Its notice (the last header received, length 0) meets the accepting side's wait.
  EXPECT_TRUE(Contains(LastReport(accepting), "CSCR auth failed client reported error"));
}

TEST(CscrExchangeTest, ALongScreenNameLogsOnWithItsFirst158Bytes) {
  struct Case {
    std::string name;
    std::string held;
  };
  const std::string ascii(200, 'n');
  // 157 bytes and a two-byte character across the 158th: the cut falls before the character.
  const std::string wide = std::string(157, 'w') + "\xC3\xA9" + std::string(40, 'w');
  for (const Case& c : {Case{ascii, ascii.substr(0, 158)}, Case{wide, wide.substr(0, 157)}}) {
    TestSide connecting(c.name.c_str());
    TestSide accepting("host");
    const ExchangeResult r = RunExchange(connecting, accepting);
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(r.connected, 1);
    EXPECT_EQ(std::string(accepting.Peer().UserName().c_str()), c.held);
  }
}

TEST(CscrExchangeTest, ControlCharactersOfTheUserNameAreHeldAsQuestionMarks) {
  TestSide connecting("eve\r\nforged line\x7f");
  TestSide accepting("host");
  const ExchangeResult r = RunExchange(connecting, accepting);
  EXPECT_EQ(r.accepted, 1);
  EXPECT_EQ(std::string(accepting.Peer().UserName().c_str()), "eve??forged line?");
  for (const std::string& report : accepting.Reports()) {
    EXPECT_FALSE(Contains(report, "eve\r\n")) << report;
  }
}

}  // namespace

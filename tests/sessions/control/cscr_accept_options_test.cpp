// The accepting side's options: a user check that refuses names or names the key of the password
// certificate, and a deadline that bounds the whole exchange however the client paces its bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cscr_test_helper.h"
#include "support/platform/monotonic_clock.h"

namespace {

// The refusal letter goes two ways: the partner receives it as the answer to its auth block, and
// the local report names the matching reason. The exchange ends there, before the password
// certificate.
TEST(CscrAcceptOptionsTest, AUserCheckRefusesWithItsLetterInPlaceOfTheW) {
  struct Case {
    char letter;
    const char* report;
  };
  for (const Case& c : {Case{'B', "CSCR auth failed bad username or password"},
                        Case{'d', "CSCR auth failed user account disabled"},
                        Case{'u', "CSCR auth failed user account unavailable"},
                        Case{'L', "CSCR auth failed server closed connection"}}) {
    SCOPED_TRACE(c.letter);
    // Declared inside the loop, so that a name left from the case before cannot satisfy the check.
    std::string checked;
    ScriptedRunSettings settings;
    settings.accept.userCheck = [&](const vqString& name) {
      checked = name.c_str();
      CscrUserVerdict verdict;
      verdict.refusal = c.letter;
      return verdict;
    };
    CscrScript script;
    script.name = "mallory";
    const ScriptedRun run = RunAgainstScripted(ProgramSide::kAccepting, script, settings);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(checked, "mallory");
    EXPECT_EQ(run.userName, "mallory");
    EXPECT_TRUE(Contains(run.reports.back(), c.report)) << run.reports.back();
    EXPECT_EQ(run.peer.letter, c.letter);
    EXPECT_EQ(run.peer.reached, CscrMessage::kAuthBlock);
  }
}

TEST(CscrAcceptOptionsTest, AUserCheckNamesTheKeyOfThePasswordCertificate) {
  ScriptedRunSettings settings;
  // The verdict leaves refusal as it is by default, which lets the exchange go on; its key then
  // takes the place of the session key for the password certificate.
  settings.accept.userCheck = [](const vqString&) {
    CscrUserVerdict verdict;
    verdict.key = vqString("the user's own password");
    return verdict;
  };
  CscrScript script;
  script.key = "the user's own password";
  ScriptedRun run = RunAgainstScripted(ProgramSide::kAccepting, script, settings);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.peer.completed);

  // The session key no longer opens it.
  script.key = kTestKey;
  run = RunAgainstScripted(ProgramSide::kAccepting, script, settings);
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(Contains(run.reports.back(), "CSCR auth failed bad client pcert"));
  EXPECT_TRUE(run.peer.zeroNotice);
}

TEST(CscrAcceptOptionsTest, ADeadlineEndsASilentClientBeforeItsWaitWould) {
  ScriptedRunSettings settings;
  // The wait alone would last 60 seconds, so an end within 10 must come from the one-second
  // deadline.
  settings.waitSeconds = 60;
  settings.deadlineMs = 1000;
  const ScriptedRun run = RunAgainstScripted(
      ProgramSide::kAccepting,
      [] {
        CscrScript s;
        s.faultAt = CscrMessage::kAuthBlock;
        s.fault = FrameFault::kSilent;
        return s;
      }(),
      settings);
  EXPECT_EQ(run.result, 0);
  EXPECT_LT(run.seconds, 10.0);
  EXPECT_TRUE(Contains(run.reports.back(), "CSCR auth failed bad control HDR"));
  EXPECT_TRUE(Contains(run.reports.back(), "Socket exception: Request timed out"));
}

TEST(CscrAcceptOptionsTest, ADeadlineCutsOffACertificateThatTricklesIn) {
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  PrepareSide(side, 60);  // each byte comes well within the wait

  std::atomic<bool> done{false};
  ScriptedPeer peer(pair.raw);
  std::thread client([&] {
    RefFrame frame;
    Bytes payload;
    // The program must answer the start frame before the certificate is sent, so the trickle
    // begins in the middle of a correct exchange.
    if (!peer.SendFrame(RefKind('W', 'V'), {}) || !peer.ReceiveFrame(&frame, &payload)) return;
    RefFrame certificate;
    // The header promises 1282 bytes; at one every 100 ms they would take about 128 seconds, while
    // the deadline leaves time for about 15 of them.
    certificate.length = 1282;
    certificate.kind = kRefDataKind;
    if (!peer.SendBytes(certificate.Encode())) return;
    while (!done && peer.SendBytes({0})) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  CscrAcceptOptions options;
  // A point in time on the monotonic clock, not a duration, so it is computed just before the
  // call.
  options.deadlineMs = MonotonicClockMs() + 1500;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CscrAuthAccept(side.app, 1, side.socket, side.Peer(), options), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  // The flag and the close both come before the join, because they are what ends the client's
  // loop.
  done = true;
  side.Peer().CloseConnection();
  client.join();
  const std::string last = side.Reports().back();
  EXPECT_TRUE(Contains(last, "CSCR auth failed bad SC")) << last;
  // The text "bad SC" is also part of the header's report, "bad SC HDR"; the block size text is
  // what places the cut among the certificate's bytes.
  EXPECT_TRUE(Contains(last, "Socket exception: Bad database block size")) << last;
}

// The first frame has a short deadline of its own: a client that sends it one byte at a time is
// let go then, long before the deadline of the whole exchange.
TEST(CscrAcceptOptionsTest, AKeyProofDeadlineCutsOffAFirstFrameThatTricklesIn) {
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  PrepareSide(side, 60);

  std::atomic<bool> done{false};
  ScriptedPeer peer(pair.raw);
  std::thread client([&] {
    // In the second before the deadline about five bytes arrive, too few for a frame header of 20
    // bytes.
    while (!done && peer.SendBytes({0xFE})) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  CscrAcceptOptions options;
  // The whole exchange has 60 seconds here, as has each wait, so an end within 10 must be the
  // key-proof deadline's doing.
  options.deadlineMs = MonotonicClockMs() + 60000;
  options.keyProofDeadlineMs = MonotonicClockMs() + 1000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CscrAuthAccept(side.app, 1, side.socket, side.Peer(), options), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  done = true;
  side.Peer().CloseConnection();
  client.join();
  const std::string last = side.Reports().back();
  EXPECT_TRUE(Contains(last, "CSCR auth failed cannot start session auth")) << last;
}

// The key-proof deadline bounds every wait before the password certificate, not the first frame
// alone: a caller that sends the start frame and then nothing is let go at it.
TEST(CscrAcceptOptionsTest, AKeyProofDeadlineCutsOffACallerSilentAfterItsStartFrame) {
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  PrepareSide(side, 60);
  ScriptedPeer peer(pair.raw, 20000);
  std::thread client([&] {
    CscrScript script;
    // The script stalls before its certificate, so the program has a correct start frame and is
    // waiting for the next header.
    script.faultAt = CscrMessage::kClientCert;
    script.fault = FrameFault::kSilent;
    (void)peer.Connect(script);
  });

  CscrAcceptOptions options;
  options.deadlineMs = MonotonicClockMs() + 60000;
  options.keyProofDeadlineMs = MonotonicClockMs() + 1000;
  bool proven = false;
  // Records the call and returns true. The flag must still be false at the end, since this caller
  // never gets as far as the password certificate.
  options.keyProven = [&] { return proven = true; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CscrAuthAccept(side.app, 1, side.socket, side.Peer(), options), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  EXPECT_FALSE(proven);
  side.Peer().CloseConnection();
  client.join();
  const std::string last = side.Reports().back();
  // HDR shows that the wait for the certificate's header was cut off, one step after the first
  // frame, whose own report reads "cannot start session auth".
  EXPECT_TRUE(Contains(last, "CSCR auth failed bad SC HDR")) << last;
}

}  // namespace

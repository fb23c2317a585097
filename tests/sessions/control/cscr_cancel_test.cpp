// A worker blocked in any wait of either side of the authentication exchange is cancelled: it
// returns promptly, fails, and reports nothing after the cancel. The accepting side's waits are
// also tried with a deadline (its deadline-bounded reads).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cscr_test_helper.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/thread.h"
#include "tests/common/wait_until.h"

namespace {

class ExchangeWorker : public vqThread {
 public:
  ExchangeWorker(TestSide& side, ProgramSide role, bool withDeadline)
      : side_(side), role_(role), withDeadline_(withDeadline) {}
  std::atomic<int> result{-99};

 protected:
  int Run(vqThreadRecord*) override {
    CscrAcceptOptions options;
    if (withDeadline_) options.deadlineMs = MonotonicClockMs() + 120000;
    result = role_ == ProgramSide::kAccepting
                 ? CscrAuthAccept(side_.app, 1, side_.socket, side_.Peer(), options)
                 : CscrAuthConnect(side_.app, 1, side_.socket, side_.Peer());
    return 0;
  }

 private:
  TestSide& side_;
  ProgramSide role_;
  bool withDeadline_;
};

struct Wait {
  const char* what;
  ProgramSide program;
  CscrMessage stallAt;  // the scripted partner stops at this message of its own
  FrameFault how;       // silent before it, or silent halfway through it
};

// Runs the program's side against a partner that stalls as `wait` says, cancels the worker in
// its wait and checks that it returned promptly, failed and reported nothing more.
void CancelInWait(const Wait& wait, bool withDeadline) {
  using Clock = std::chrono::steady_clock;
  SCOPED_TRACE(wait.what);
  SCOPED_TRACE(withDeadline ? "with a deadline" : "waits only");
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  PrepareSide(side, 60);  // only the cancel can end these waits in time

  CscrScript script;
  script.faultAt = wait.stallAt;
  script.fault = wait.how;
  ScriptedPeer peer(pair.raw, 30000);
  std::thread other([&] {
    if (wait.program == ProgramSide::kAccepting) {
      peer.Connect(script);
    } else {
      peer.Accept(script);
    }
  });

  ExchangeWorker worker(side, wait.program, withDeadline);
  vqThreadRecord* record = worker.Create();
  if (record != nullptr) {
    // Its first line ("CSCR auth required") is out and the partner has sent all it will.
    EXPECT_TRUE(WaitUntil([&] { return !side.Reports().empty() && peer.Faulted(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its wait

    const size_t reportsBefore = side.Reports().size();
    const auto start = Clock::now();
    EXPECT_EQ(worker.Cancel(record), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_EQ(worker.result.load(), 0);
    EXPECT_EQ(side.Reports().size(), reportsBefore);
    EXPECT_EQ(0, worker.Destroy(record, 0));
  } else {
    ADD_FAILURE() << "no worker";
  }
  side.Peer().CloseConnection();
  other.join();
}

TEST(CscrCancelTest, AWorkerCancelledInAnyWaitReturnsPromptlyAndSilently) {
  const Wait waits[] = {
      {"accepting: the start frame", ProgramSide::kAccepting, CscrMessage::kStart,
       FrameFault::kSilent},
      {"accepting: the certificate's header", ProgramSide::kAccepting, CscrMessage::kClientCert,
       FrameFault::kSilent},
      {"accepting: the certificate's bytes", ProgramSide::kAccepting, CscrMessage::kClientCert,
       FrameFault::kHalfThenSilent},
      {"accepting: the auth block's header", ProgramSide::kAccepting, CscrMessage::kAuthBlock,
       FrameFault::kSilent},
      {"accepting: the auth block's bytes", ProgramSide::kAccepting, CscrMessage::kAuthBlock,
       FrameFault::kHalfThenSilent},
      {"accepting: the password certificate's header", ProgramSide::kAccepting,
       CscrMessage::kPcert, FrameFault::kSilent},
      {"accepting: the password certificate's bytes", ProgramSide::kAccepting,
       CscrMessage::kPcert, FrameFault::kHalfThenSilent},
      {"accepting: the acknowledgement", ProgramSide::kAccepting, CscrMessage::kPcertAck,
       FrameFault::kSilent},
      {"connecting: the session certificate's header", ProgramSide::kConnecting,
       CscrMessage::kSessionCert, FrameFault::kSilent},
      {"connecting: the session certificate's bytes", ProgramSide::kConnecting,
       CscrMessage::kSessionCert, FrameFault::kHalfThenSilent},
      {"connecting: the certificate's answer", ProgramSide::kConnecting,
       CscrMessage::kCertAnswer, FrameFault::kSilent},
      {"connecting: the user name's answer", ProgramSide::kConnecting, CscrMessage::kNameAnswer,
       FrameFault::kSilent},
      {"connecting: the answer's header", ProgramSide::kConnecting, CscrMessage::kPcertAnswer,
       FrameFault::kSilent},
      {"connecting: the answer's bytes", ProgramSide::kConnecting, CscrMessage::kPcertAnswer,
       FrameFault::kHalfThenSilent},
      {"connecting: the final answer", ProgramSide::kConnecting, CscrMessage::kFinal,
       FrameFault::kSilent},
  };
  for (const Wait& wait : waits) {
    CancelInWait(wait, false);
    if (wait.program == ProgramSide::kAccepting) CancelInWait(wait, true);
  }
}

}  // namespace

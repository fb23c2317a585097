// Each side of the authentication exchange against a scripted partner that departs from the
// exchange at one message: the program's report and result, and what the partner saw of it.
// The accepting side's table runs twice: with each wait bounded by its own time-out, and with a
// deadline far enough away not to matter (it then reads through its deadline-bounded path).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cscr_test_helper.h"

namespace {

// What the scripted partner must have seen last.
enum class Seen {
  // Requires only the partner's completed flag. The report and the result are checked separately,
  // before the switch in Check.
  kCompleted,  // the whole exchange
  kLetter,     // a control letter (`letter`)
  kNotice,     // a zero-length notice
  // Stricter than kClosed: a single byte received from the program fails the row.
  kNothing,    // nothing at all after its own bytes: the program sent nothing and closed
  kClosed,     // the program closed (after whatever it had sent)
};

// The tables fill this by position, so the field order matters. A row ending in "Seen::kClosed, 0,
// true, 60" sets letter, prompt and waitSeconds, and shorter rows take the defaults. A new field
// belongs at the end.
struct Row {
  const char* what;
  CscrScript script;
  int result;
  // Each part is looked for on its own anywhere in the last report. "CSCR auth failed\r\n"
  // includes the line break to show that no reason follows on that line, and "5500" accepts both
  // 55004 and 55005, since a wrong key can fail with either. An empty list means that no line
  // follows the opening one.
  std::vector<const char*> report;  // the parts of the program's last report
  Seen seen;
  // Compared only for kLetter. Other rows write 0 here just to reach the fields behind it.
  char letter = 0;
  bool prompt = false;  // refused without waiting: well under the (long) time-out
  // Rows with a silent partner lower this to 1 so that they end soon. Prompt rows raise it to 60
  // so that waiting for the time-out cannot be mistaken for a quick refusal.
  int waitSeconds = 10;
};

// The unchanged script is the well-behaved partner, which both tables use as their first row.
CscrScript Script() { return CscrScript(); }

// The announced length matters to the kAnnounce rows, which all pass one. The other faults leave
// it at 0.
CscrScript FaultAt(CscrMessage message, FrameFault fault, uint32_t announced = 0) {
  CscrScript s;
  s.faultAt = message;
  s.fault = fault;
  s.announced = announced;
  return s;
}

// Accepts any callable that takes the script by reference and edits it in place, so a row states
// only how it differs from the good partner.
template <typename Change>
CscrScript With(Change change) {
  CscrScript s;
  change(s);
  return s;
}

// Expected both when a header announces too much and when a payload stops halfway, whether the
// partner then closes or goes silent. A partner silent before the frame begins gives kTimedOut
// instead.
constexpr const char* kBlockSize = "Socket exception: Bad database block size";
constexpr const char* kTimedOut = "Socket exception: Request timed out";
// Bytes of a control frame's kind other than its letter: only (kind >> 8) & 0xFF is the letter.
constexpr uint32_t kOther = 0xA5C300F1u;

// Plays one row and compares all that can be seen of it: the result, the first and last report and
// their number, the time taken for prompt rows, and finally what the partner received. Most checks
// are non-fatal, so one run shows every mismatch of a row.
void Check(const Row& row, ProgramSide side, bool withDeadline) {
  // Adds the row's description to each failure below, which would otherwise point at the same few
  // lines for every row.
  SCOPED_TRACE(row.what);
  ScriptedRunSettings settings;
  settings.waitSeconds = row.waitSeconds;
  // 120 seconds is twice the longest wait in the tables, so a row is still decided by its own wait
  // or by the refusal, not by the deadline.
  if (withDeadline) settings.deadlineMs = 120000;
  const ScriptedRun run = RunAgainstScripted(side, row.script, settings);
  EXPECT_EQ(run.result, row.result);
  // Fatal because front() and back() need at least one element. It leaves only this function, so
  // the caller's loop goes on with the next row.
  ASSERT_FALSE(run.reports.empty());
  // Holds even where the partner's first frame is wrong or never comes, so the opening line cannot
  // depend on anything received.
  EXPECT_TRUE(Contains(run.reports.front(), "CSCR auth required"));
  // A reference into run, which lives to the end of the function. With a single report this is the
  // opening line itself.
  const std::string& last = run.reports.back();
  for (const char* part : row.report) EXPECT_TRUE(Contains(last, part)) << last;
  // Taken by the connecting side's row with a notice in place of the session certificate: the
  // result is 0, but no line gives a reason.
  if (row.report.empty()) {
    EXPECT_EQ(run.reports.size(), 1u) << last;
  } else {
    // One opening line and one closing line. A failure reported at two levels would give three and
    // fail here.
    EXPECT_EQ(run.reports.size(), 2u) << last;
  }
  if (row.prompt) {
    // The partner announces an excessive length while the wait is 60 seconds. Ending within 5
    // shows that the header alone led to the refusal, not a wait for the payload.
    EXPECT_LT(run.seconds, 5.0);
  }
  const CscrOutcome& peer = run.peer;
  // Has to be empty in every row, those with a scripted fault included. Its text is printed when
  // it is not.
  EXPECT_TRUE(peer.trouble.empty()) << peer.trouble;
  switch (row.seen) {
    case Seen::kCompleted: EXPECT_TRUE(peer.completed); break;
    case Seen::kLetter:
      EXPECT_FALSE(peer.completed);
      // The refusing letter must match exactly and must not come with a zero-length notice, so a
      // row cannot pass with both forms of refusal.
      EXPECT_EQ(peer.letter, row.letter);
      EXPECT_FALSE(peer.zeroNotice);
      break;
    case Seen::kNotice:
      EXPECT_FALSE(peer.completed);
      EXPECT_TRUE(peer.zeroNotice);
      break;
    case Seen::kNothing:
      EXPECT_TRUE(peer.received.empty());
      EXPECT_TRUE(peer.closed);
      break;
    // Looks at neither the letter nor the received bytes, because the program may have sent good
    // frames before the fault. A client silent at its password certificate, for example, has
    // already had the session certificate and two 'W' answers.
    case Seen::kClosed:
      EXPECT_FALSE(peer.completed);
      EXPECT_FALSE(peer.zeroNotice);
      EXPECT_TRUE(peer.closed);
      break;
  }
}

// The parameter says whether the accepting side also gets a deadline. The fixture holds no state,
// as each row sets up its own run through Check.
class CscrScriptedTest : public ::testing::TestWithParam<bool> {};

// The program accepts; the scripted partner connects.
TEST_P(CscrScriptedTest, AcceptingSideAgainstAScriptedClient) {
  // The refusal depends on the stage: 't' for a bad client certificate, 'B' for a bad
  // authentication block or user name, a notice for a bad password certificate. Announced lengths
  // of 1283, 771 and 158 are each one above the good frame's 1282, 770 and 157, so they pin the
  // limits exactly; 0xFFFFFFF0 would be -16 if read as signed. Only the authentication block
  // answers a wrong length with a letter; the other two just close. The name limit is 158, hence n
  // = 159, and n = 9 is one more than the eight bytes of "scripted".
  const std::vector<Row> rows = {
      {"a good client", Script(), 1, {"CSCR auth successful"}, Seen::kCompleted},
      {"letters with other bytes in their kinds", With([](CscrScript& s) { s.kindExtra = kOther; }),
       1, {"CSCR auth successful"}, Seen::kCompleted},
      {"password certificate opening to 136 bytes",
       With([](CscrScript& s) {
         // For 128 plain bytes mode 3 gives 157 and mode 1 gives 149, so mode 3 costs 8 bytes
         // more. The 136 bytes sent here fit 157 in mode 1, but the mode-3 answer to them takes
         // 165.
         s.pcertMode = 1;  // 157 bytes all the same: the answer needs more room than it came in
         s.challengeLength = 136;
       }),
       1, {"CSCR auth successful"}, Seen::kCompleted},
      {"mode-0 password certificate", With([](CscrScript& s) { s.pcertMode = 0; }), 0,
       {"CSCR auth failed bad client pcert", "Clib exception error code 55011"}, Seen::kNotice},
      {"password certificate under another key",
       With([](CscrScript& s) { s.key = "some other key"; }), 0,
       {"CSCR auth failed bad client pcert", "Clib exception error code 5500"}, Seen::kNotice},
      {"reflected key material", With([](CscrScript& s) { s.reflectKeyMaterial = true; }), 0,
       {"CSCR auth failed bad SK"}, Seen::kLetter, 't'},
      {"certificate of other plain bytes", With([](CscrScript& s) { s.otherPlain = true; }), 0,
       {"CSCR auth failed bad CR"}, Seen::kLetter, 't'},
      {"client certificate of 1000 bytes", With([](CscrScript& s) { s.certLength = 1000; }), 0,
       {"CSCR auth failed bad client SC", "Clib exception error code 55005"}, Seen::kLetter, 't'},
      {"auth frame of 769 bytes", With([](CscrScript& s) { s.authLength = 769; }), 0,
       {"CSCR auth failed\r\n", "Bad auth HDR length"}, Seen::kLetter, 'B'},
      {"auth mode 2", With([](CscrScript& s) { s.authMode = 2; }), 0,
       {"CSCR auth failed client specified bad AR"}, Seen::kLetter, 'B'},
      {"n = 159", With([](CscrScript& s) { s.nameLength = 159; }), 0,
       {"CSCR auth failed client specified invalid username"}, Seen::kLetter, 'B'},
      {"n = 0xFFFFFFF0", With([](CscrScript& s) { s.nameLength = 0xFFFFFFF0u; }), 0,
       {"CSCR auth failed client specified invalid username"}, Seen::kLetter, 'B'},
      {"n one more than the name", With([](CscrScript& s) { s.nameLength = 9; }), 0,
       {"CSCR auth failed bad client username", "Clib exception error code 55005"},
       Seen::kLetter, 'B'},
      {"first frame 'X'", With([](CscrScript& s) { s.startLetter = 'X'; }), 0,
       {"CSCR auth failed client reported error"}, Seen::kNothing},
      {"first frame 'W' with a payload", With([](CscrScript& s) { s.startPayload = {1, 2, 3}; }),
       0, {"CSCR auth failed client reported error"}, Seen::kNothing},
      {"client certificate announcing 1283",
       FaultAt(CscrMessage::kClientCert, FrameFault::kAnnounce, 1283), 0,
       {"CSCR auth failed bad SC", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"client certificate announcing 70000",
       FaultAt(CscrMessage::kClientCert, FrameFault::kAnnounce, 70000), 0,
       {"CSCR auth failed bad SC", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"client certificate announcing 0xFFFFFFF0",
       FaultAt(CscrMessage::kClientCert, FrameFault::kAnnounce, 0xFFFFFFF0u), 0,
       {"CSCR auth failed bad SC", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"auth block announcing 771", FaultAt(CscrMessage::kAuthBlock, FrameFault::kAnnounce, 771),
       0, {"CSCR auth failed\r\n", "Bad auth HDR length"}, Seen::kLetter, 'B', true, 60},
      {"password certificate announcing 158",
       FaultAt(CscrMessage::kPcert, FrameFault::kAnnounce, 158), 0,
       {"CSCR auth failed error receiving client cert", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"password certificate announcing 0xFFFFFFF0",
       FaultAt(CscrMessage::kPcert, FrameFault::kAnnounce, 0xFFFFFFF0u), 0,
       {"CSCR auth failed error receiving client cert", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"closing halfway through the certificate",
       FaultAt(CscrMessage::kClientCert, FrameFault::kHalfThenClose), 0,
       {"CSCR auth failed bad SC", kBlockSize}, Seen::kClosed},
      {"closing instead of the auth block", FaultAt(CscrMessage::kAuthBlock, FrameFault::kClose),
       0, {"CSCR auth failed bad control HDR", "Socket exception: Socket has been disconnected"},
       Seen::kClosed},
      {"silent at the start", FaultAt(CscrMessage::kStart, FrameFault::kSilent), 0,
       {"CSCR auth failed cannot start session auth", kTimedOut}, Seen::kNothing, 0, false, 1},
      {"silent instead of the password certificate",
       FaultAt(CscrMessage::kPcert, FrameFault::kSilent), 0,
       {"CSCR auth failed error receiving client cert", kTimedOut}, Seen::kClosed, 0, false, 1},
      {"silent halfway through the auth block",
       FaultAt(CscrMessage::kAuthBlock, FrameFault::kHalfThenSilent), 0,
       {"CSCR auth failed bad auth HDR", kBlockSize}, Seen::kClosed, 0, false, 1},
      {"notice as the first frame", FaultAt(CscrMessage::kStart, FrameFault::kZeroLength), 0,
       {"CSCR auth failed client reported error"}, Seen::kNothing},
      {"notice instead of the certificate",
       FaultAt(CscrMessage::kClientCert, FrameFault::kZeroLength), 0, {"CSCR auth failed bad SC"},
       Seen::kClosed},
      {"notice instead of the auth block",
       FaultAt(CscrMessage::kAuthBlock, FrameFault::kZeroLength), 0,
       {"CSCR auth failed bad auth HDR"}, Seen::kClosed},
      {"notice instead of the password certificate",
       FaultAt(CscrMessage::kPcert, FrameFault::kZeroLength), 0,
       {"CSCR auth failed client reported error"}, Seen::kClosed},
      {"notice instead of the acknowledgement",
       FaultAt(CscrMessage::kPcertAck, FrameFault::kZeroLength), 0,
       {"CSCR auth failed client rejected cert"}, Seen::kClosed},
  };
  // A failing row does not stop the table. The parameter is the same for all rows of one pass.
  for (const Row& row : rows) Check(row, ProgramSide::kAccepting, GetParam());
}

// The program connects; the scripted partner accepts. (The deadline is the accepting side's.)
TEST(CscrScriptedConnectTest, ConnectingSideAgainstAScriptedHost) {
  // The result -1 is kept for 'B' once the user name has been sent; 'B' straight after the
  // certificate gives 0, like the other failures. Likewise 'd' and 'u' name the account only after
  // the user name, and 't' blames the session certificate only directly after it. The answer may
  // announce more than its usual 157 bytes, with 1153 the first length refused from the header. An
  // answer of 149 bytes is therefore read in full and refused afterwards with a notice, whereas
  // 1153 ends in a plain close.
  const std::vector<Row> rows = {
      {"a good host", Script(), 1, {"CSCR auth successful"}, Seen::kCompleted},
      {"letters with other bytes in their kinds", With([](CscrScript& s) { s.kindExtra = kOther; }),
       1, {"CSCR auth successful"}, Seen::kCompleted},
      {"session certificate of 1000 bytes", With([](CscrScript& s) { s.certLength = 1000; }), 0,
       {"CSCR auth failed bad client session cert", "Clib exception error code 55005"},
       Seen::kClosed},
      {"mode-0 answer", With([](CscrScript& s) { s.answerMode = 0; }), 0,
       {"CSCR auth failed cannot read pcert", "Clib exception error code 55011"}, Seen::kNotice},
      {"answer of 149 bytes", With([](CscrScript& s) { s.answerMode = 1; }), 0,
       {"CSCR auth failed bad pcert length"}, Seen::kNotice},
      {"answer of other content", With([](CscrScript& s) { s.answerOtherContent = true; }), 0,
       {"CSCR auth failed bad pcert"}, Seen::kNotice},
      {"'t' after the certificate", With([](CscrScript& s) { s.certAnswer = 't'; }), 0,
       {"CSCR auth failed bad session certificate"}, Seen::kClosed},
      {"'B' after the certificate", With([](CscrScript& s) { s.certAnswer = 'B'; }), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"'L' after the certificate", With([](CscrScript& s) { s.certAnswer = 'L'; }), 0,
       {"CSCR auth failed server closed connection"}, Seen::kClosed},
      {"'d' after the certificate", With([](CscrScript& s) { s.certAnswer = 'd'; }), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"'u' after the certificate", With([](CscrScript& s) { s.certAnswer = 'u'; }), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"'B' after the user name", With([](CscrScript& s) { s.nameAnswer = 'B'; }), -1,
       {"CSCR auth failed bad username or password"}, Seen::kClosed},
      {"'L' after the user name", With([](CscrScript& s) { s.nameAnswer = 'L'; }), 0,
       {"CSCR auth failed server closed connection"}, Seen::kClosed},
      {"'d' after the user name", With([](CscrScript& s) { s.nameAnswer = 'd'; }), 0,
       {"CSCR auth failed user account disabled"}, Seen::kClosed},
      {"'u' after the user name", With([](CscrScript& s) { s.nameAnswer = 'u'; }), 0,
       {"CSCR auth failed user account unavailable"}, Seen::kClosed},
      {"'t' after the user name", With([](CscrScript& s) { s.nameAnswer = 't'; }), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"'B' at the end", With([](CscrScript& s) { s.finalAnswer = 'B'; }), -1,
       {"CSCR auth failed bad username or password"}, Seen::kClosed},
      {"'L' at the end", With([](CscrScript& s) { s.finalAnswer = 'L'; }), 0,
       {"CSCR auth failed server closed connection"}, Seen::kClosed},
      {"'d' at the end", With([](CscrScript& s) { s.finalAnswer = 'd'; }), 0,
       {"CSCR auth failed user account disabled"}, Seen::kClosed},
      {"'u' at the end", With([](CscrScript& s) { s.finalAnswer = 'u'; }), 0,
       {"CSCR auth failed user account unavailable"}, Seen::kClosed},
      {"'t' at the end", With([](CscrScript& s) { s.finalAnswer = 't'; }), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"session certificate announcing 1283",
       FaultAt(CscrMessage::kSessionCert, FrameFault::kAnnounce, 1283), 0,
       {"CSCR auth failed error receiving session cert", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"session certificate announcing 0xFFFFFFF0",
       FaultAt(CscrMessage::kSessionCert, FrameFault::kAnnounce, 0xFFFFFFF0u), 0,
       {"CSCR auth failed error receiving session cert", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"answer announcing 1153", FaultAt(CscrMessage::kPcertAnswer, FrameFault::kAnnounce, 1153),
       0, {"CSCR auth failed error receiving pcert", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"answer announcing 70000",
       FaultAt(CscrMessage::kPcertAnswer, FrameFault::kAnnounce, 70000), 0,
       {"CSCR auth failed error receiving pcert", kBlockSize}, Seen::kClosed, 0, true, 60},
      {"closing halfway through the session certificate",
       FaultAt(CscrMessage::kSessionCert, FrameFault::kHalfThenClose), 0,
       {"CSCR auth failed error receiving session cert", kBlockSize}, Seen::kClosed},
      {"silent instead of the session certificate",
       FaultAt(CscrMessage::kSessionCert, FrameFault::kSilent), 0,
       {"CSCR auth failed error receiving session cert", kTimedOut}, Seen::kClosed, 0, false, 1},
      {"silent at the end", FaultAt(CscrMessage::kFinal, FrameFault::kSilent), 0,
       {"CSCR auth failed error receiving login ACK", kTimedOut}, Seen::kClosed, 0, false, 1},
      {"notice instead of the session certificate",
       FaultAt(CscrMessage::kSessionCert, FrameFault::kZeroLength), 0, {}, Seen::kClosed},
      {"notice instead of the certificate's answer",
       FaultAt(CscrMessage::kCertAnswer, FrameFault::kZeroLength), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"notice instead of the user name's answer",
       FaultAt(CscrMessage::kNameAnswer, FrameFault::kZeroLength), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
      {"notice instead of the answer", FaultAt(CscrMessage::kPcertAnswer, FrameFault::kZeroLength),
       0, {"CSCR auth failed server unable to accept pcert"}, Seen::kClosed},
      {"notice at the end", FaultAt(CscrMessage::kFinal, FrameFault::kZeroLength), 0,
       {"CSCR auth failed server reported error"}, Seen::kClosed},
  };
  // No deadline is passed, so the waits of these rows are bounded by waitSeconds alone.
  for (const Row& row : rows) Check(row, ProgramSide::kConnecting, false);
}

// Runs the accepting table once per value, first with the waits alone and then with the deadline
// added. The connecting test is a plain TEST and is not repeated.
INSTANTIATE_TEST_SUITE_P(WaitBounds, CscrScriptedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Replaces the default numeric suffix, so a failure shows which pass it
                           // came from. The names must be unique and without spaces for the test
                           // framework to accept them.
                           return info.param ? "WithDeadline" : "WaitsOnly";
                         });

}  // namespace

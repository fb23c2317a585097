// The connecting side driven by an options record of its own (as the chatroom log-on drives it):
// its texts, user name, key, waits, socket-failure form and the step after the final 'W'.
#include <gtest/gtest.h>

#include <string>

#include "app/report.h"
#include "cscr_test_helper.h"

namespace {

// Both ends draw on this one value: RoomOptions hands it to the connecting side and RoomHost gives
// it to the scripted host, so a good exchange depends on the two staying equal.
constexpr char kRoomPassword[] = "the room password";

// Starts from the program's standard texts and replaces three of them, so a report with any other
// text keeps its usual wording.
CscrConnectTexts RoomTexts() {
  CscrConnectTexts texts = kCscrConnectTexts;
  texts.required = "Client authentication required";
  texts.receivingSessionCert = "Error receiving session cert from server";
  texts.successful = "Client auth successful";
  return texts;
}

// Options as the chatroom log-on sets them, on `side`'s connection.
CscrConnectOptions RoomOptions(TestSide& side, const CscrConnectTexts& texts) {
  CscrConnectOptions options = CscrAuthConnectOptions(side.app, side.socket, side.Peer());
  // Only a pointer is stored, so the caller's texts must outlive the exchange. The tests therefore
  // declare them outside the lambda that makes the call.
  options.texts = &texts;
  options.userName = "room user";
  options.pcertKey = [](vqString* key) {
    *key = kRoomPassword;
    // True says the key was filled in. A false return ends the exchange, as the test with the
    // failing key source shows.
    return true;
  };
  return options;
}

CscrScript RoomHost() {
  CscrScript script;
  script.key = kRoomPassword;
  return script;
}

TEST(CscrConnectOptionsTest, TheRecordsNameKeyTextsAndLastStepAreUsed) {
  const CscrConnectTexts texts = RoomTexts();
  std::string keySeen;
  const ScriptedRun run =
      RunCallAgainstScripted(ProgramSide::kConnecting, RoomHost(), [&](TestSide& side) {
        CscrConnectOptions options = RoomOptions(side, texts);
        options.afterAccepted = [&](const vqString& key) {
          // Copied into a string outside the lambda, because the comparison is made after the
          // exchange has returned.
          keySeen = key.c_str();
          return true;
        };
        return CscrConnectWith(side.app, 1, side.socket, side.Peer(), options);
      });
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.peer.completed);
  EXPECT_TRUE(run.peer.userName == FromText("room user"));
  EXPECT_EQ(keySeen, kRoomPassword);
  // Exactly the opening line and the success line. The third replaced text belongs to a failed
  // receive and must not appear here.
  ASSERT_EQ(run.reports.size(), 2u);
  EXPECT_TRUE(Contains(run.reports[0], "Client authentication required"));
  EXPECT_TRUE(Contains(run.reports[1], "Client auth successful"));
}

TEST(CscrConnectOptionsTest, AFailingLastStepFailsTheExchangeWithoutTheSuccessLine) {
  const CscrConnectTexts texts = RoomTexts();
  const ScriptedRun run =
      RunCallAgainstScripted(ProgramSide::kConnecting, RoomHost(), [&](TestSide& side) {
        CscrConnectOptions options = RoomOptions(side, texts);
        options.afterAccepted = [&](const vqString&) {
          Report(side.app, 1, "Error storing encrypted password");
          // The callback has already reported its reason, and the test expects that line to remain
          // the last one after the false return turns the result into 0.
          return false;
        };
        return CscrConnectWith(side.app, 1, side.socket, side.Peer(), options);
      });
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(Contains(run.reports.back(), "Error storing encrypted password"));
  // Every line is searched, not just the last, so a success line written before the callback ran
  // would be caught too.
  for (const std::string& report : run.reports) {
    EXPECT_FALSE(Contains(report, "successful")) << report;
  }
}

TEST(CscrConnectOptionsTest, AKeyThatCannotBeHadSendsNothingMore) {
  const CscrConnectTexts texts = RoomTexts();
  const ScriptedRun run =
      RunCallAgainstScripted(ProgramSide::kConnecting, RoomHost(), [&](TestSide& side) {
        CscrConnectOptions options = RoomOptions(side, texts);
        options.pcertKey = [&](vqString*) {
          Report(side.app, 1, "Error decrypting stored user password");
          return false;
        };
        return CscrConnectWith(side.app, 1, side.socket, side.Peer(), options);
      });
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(Contains(run.reports.back(), "Error decrypting stored user password"));
  // The host got the start frame, the certificate and the authentication block, and then only the
  // close: no password certificate and no notice.
  EXPECT_EQ(run.peer.reached, CscrMessage::kNameAnswer);
  // Each frame has a 20-byte header, and the start frame is nothing else: 20 + 1302 + 790 = 2112
  // bytes. A notice would add another 20 and break the equality.
  EXPECT_EQ(run.peer.received.size(), 20u + (20 + 1282) + (20 + 770));
  EXPECT_TRUE(run.peer.closed);
}

TEST(CscrConnectOptionsTest, WaitsAndTheSocketFormComeFromTheRecord) {
  const CscrConnectTexts texts = RoomTexts();
  CscrScript silent = RoomHost();
  // The host goes quiet where the connecting side waits for its session certificate, so that wait
  // has to run out.
  silent.faultAt = CscrMessage::kSessionCert;
  silent.fault = FrameFault::kSilent;
  const ScriptedRun run = RunCallAgainstScripted(
      ProgramSide::kConnecting, silent,
      [&](TestSide& side) {
        // Address and port are set before the call because the expected failure line spells them
        // out.
        side.Peer().SetAddress("10.0.0.9");
        side.Peer().peerPort = 49152;
        CscrConnectOptions options = RoomOptions(side, texts);
        options.waitSeconds = 1;  // the record's wait, not the program's 60 seconds
        // Naming a peer here puts user, address and port in front of the socket failure. The line
        // says "anybody", not the record's "room user".
        options.socketFormPeer = &side.Peer();
        return CscrConnectWith(side.app, 1, side.socket, side.Peer(), options);
      },
      60);
  EXPECT_EQ(run.result, 0);
  // Ten seconds lies well between the record's 1 second and the 60 given to the helper, so using
  // the wrong wait would show.
  EXPECT_LT(run.seconds, 10.0);
  const std::string& last = run.reports.back();
  EXPECT_TRUE(Contains(last, "anybody@10.0.0.9 49152 Error receiving session cert from server"))
      << last;
  EXPECT_TRUE(Contains(last, "Socket exception: Request timed out")) << last;
  // Other lines stay plain.
  EXPECT_FALSE(Contains(run.reports.front(), "10.0.0.9")) << run.reports.front();
}

}  // namespace

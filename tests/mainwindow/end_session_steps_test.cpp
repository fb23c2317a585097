/*
 * Runs the End button's steps against recorded windows and checks what they stop, ask, write and
 * leave running. The fixture's stop handler answers as a user would and changes the flags in the
 * AppGlobals the steps work on; the recording then gives back the stops, conversation text, status
 * bar text and reports in order. A file transfer is stopped first, then the partner session, then
 * comes the host-again question or the server stop. A No to either of the first two stops ends the
 * run there.
 */
#include "mainwindow/end_session_steps.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "tests/common/recording_windows.h"

namespace {

using Kind = RecordingWindows::Kind;
using Strings = std::vector<std::string>;

// The End button over a recording of the windows whose stops act as the real ones do: a Yes (or
// no question) clears the flags of the service stopped, a No leaves everything running.
class EndSessionStepsTest : public ::testing::Test {
 protected:
  EndSessionStepsTest() {
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
    app_.chatPort = 4000;
    // The address text mixes \r\n and \n on purpose of the checks below: the conversation must
    // keep both as they are, while the report must lose them.
    app_.SetShared(app_.sessionServerText,
                   "192.168.1.5\r\nPrivate Network Address: 192.168.1.5\n");
    windows_.SetStopHandler([this](Kind kind, int, int ask, int) {
      // A refused stop returns 0 before any flag changes. With ask at 0 the stored answer is not
      // looked at, so the stop goes through.
      if (ask != 0 && !stopAnswers_[kind]) return 0;
      switch (kind) {
        case Kind::kStopFileTransfer:
          app_.transferActive = 0;
          break;
        case Kind::kStopReceive:
          // Both flags fall together, just as the table test raises them together for a live
          // session.
          app_.receiveThreadRunning = 0;
          app_.connected = 0;
          break;
        case Kind::kStopServer:
          app_.hosting = 0;
          break;
        default:
          break;
      }
      return 1;
    });
  }
  // app_ is declared before windows_ and so is destroyed after it; clearing the pointer keeps app_
  // from holding a dead object in between.
  ~EndSessionStepsTest() override { app_.windows = nullptr; }

  // Runs End with the answers given in order to the host-again question.
  void End(int ask, std::vector<bool> hostAgain = {}) {
    // The lambda owns a copy of the answers and is mutable, so each question uses up the front
    // one.
    EndSessionSteps steps(app_, windows_, [this, hostAgain](const char* text) mutable {
      questions_.push_back(text);
      // A question beyond the prepared answers fails the test, and the No returned lets the steps
      // finish.
      if (hostAgain.empty()) {
        ADD_FAILURE() << "unexpected question";
        return false;
      }
      const bool yes = hostAgain.front();
      hostAgain.erase(hostAgain.begin());
      return yes;
    });
    steps.Run(ask);
  }

  // Each stop as "kind force ask [reportFlag]".
  Strings Stops() const {
    Strings stops;
    for (const auto& call : windows_.Calls()) {
      switch (call.kind) {
        case Kind::kStopFileTransfer:
          // Only the transfer stop has a third number, the report flag; "transfer 0 1 0" is not
          // forced, asks, and has the flag at 0.
          stops.push_back("transfer " + std::to_string(call.a) + " " + std::to_string(call.b) +
                          " " + std::to_string(call.c));
          break;
        case Kind::kStopReceive:
          stops.push_back("session " + std::to_string(call.a) + " " + std::to_string(call.b));
          break;
        case Kind::kStopServer:
          stops.push_back("server " + std::to_string(call.a) + " " + std::to_string(call.b));
          break;
        default:
          break;
      }
    }
    return stops;
  }
  // The report lines without their stamps.
  Strings Reports() const {
    Strings lines;
    for (const std::string& call : windows_.Texts(Kind::kStatusLine)) {
      size_t start = 0;
      while (start < call.size()) {
        size_t end = call.find("\r\n", start);
        if (end == std::string::npos) end = call.size();
        const std::string line = call.substr(start, end - start);
        const size_t colon = line.find(": ");
        if (!line.empty()) {
          lines.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
        }
        start = end + 2;
      }
    }
    return lines;
  }

  AppGlobals app_;
  RecordingWindows windows_;
  // Every stop is answered Yes unless a test changes its entry.
  std::map<Kind, bool> stopAnswers_{
      {Kind::kStopFileTransfer, true}, {Kind::kStopReceive, true}, {Kind::kStopServer, true}};
  Strings questions_;
};

constexpr const char* kHostAgain =
    "You have ended your chat host session.\n Would you like to host another chat session?";
// The conversation shows the shared address text unchanged, its line breaks included.
const char* const kServerOpen =
    "Chat server open on host 192.168.1.5\r\nPrivate Network Address: 192.168.1.5\n"
    "Listening on port 4000\n\n";
// In the report the address text's line breaks are gone, so the first address runs straight into
// "Private".
const Strings kServerReport = {
    "SPPC server open on host 192.168.1.5Private Network Address: 192.168.1.5",
    "Listening on port 4000"};

TEST_F(EndSessionStepsTest, EachSessionStateEndsAsTheUserAnswers) {
  // The receiving value sets both receiveThreadRunning and connected. The hostAgain list holds
  // exactly the answers that will be used, so an empty list means that no question may come.
  struct Case {
    const char* state;
    int hosting, receiving, transferring;
    bool transferYes, sessionYes;
    std::vector<bool> hostAgain;
    Strings stops;
    Strings conversation;
    Strings status;
    Strings reports;
    int hostingAfter;
  };
  // In "Yes then No" the session stop comes first with its own question, then the host-again
  // answer leads to "server 1 0": forced and without asking a second time. The closing text says
  // "client services" only when a client session was ended; a host, or a run with nothing active,
  // gets the general text.
  const Case cases[] = {
      {"client of a live session, Yes", 0, 1, 0, true, true, {}, {"session 1 1"},
       {"All chat client services have been shutdown\n"},
       {"All chat client services have been shutdown"},
       {"All SPPC client services have been shutdown"}, 0},
      {"client of a live session, No", 0, 1, 0, true, false, {}, {"session 1 1"}, {}, {}, {}, 0},
      {"host with a partner, No", 1, 1, 0, true, false, {}, {"session 1 1"}, {}, {}, {}, 1},
      {"host with a partner, Yes then host again", 1, 1, 0, true, true, {true}, {"session 1 1"},
       {kServerOpen}, {"Hosting chat Session"}, kServerReport, 1},
      {"host with a partner, Yes then No", 1, 1, 0, true, true, {false},
       {"session 1 1", "server 1 0"}, {"All chat services have been shutdown\n"},
       {"All chat services have been shutdown"}, {"All SPPC services have been shutdown"}, 0},
      {"host without a partner, host again", 1, 0, 0, true, true, {true}, {}, {kServerOpen},
       {"Hosting chat Session"}, kServerReport, 1},
      {"host without a partner, No", 1, 0, 0, true, true, {false}, {"server 1 0"},
       {"All chat services have been shutdown\n"}, {"All chat services have been shutdown"},
       {"All SPPC services have been shutdown"}, 0},
      {"transfer running, No", 0, 1, 1, false, true, {}, {"transfer 0 1 0"}, {}, {}, {}, 0},
      {"transfer running, Yes, session Yes", 0, 1, 1, true, true, {},
       {"transfer 0 1 0", "session 1 1"}, {"All chat client services have been shutdown\n"},
       {"All chat client services have been shutdown"},
       {"All SPPC client services have been shutdown"}, 0},
      {"nothing running", 0, 0, 0, true, true, {}, {}, {"All chat services have been shutdown\n"},
       {"All chat services have been shutdown"}, {"All SPPC services have been shutdown"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // All rows share one fixture, so the recording, the questions and the flags are set anew for
    // each.
    windows_.Clear();
    questions_.clear();
    app_.hosting = c.hosting;
    app_.receiveThreadRunning = c.receiving;
    app_.connected = c.receiving;
    app_.transferActive = c.transferring;
    // Raised in each row to show that the steps clear it on every path, even when the user's No
    // keeps a transfer or session running.
    app_.roomStatsPending = 1;
    stopAnswers_[Kind::kStopFileTransfer] = c.transferYes;
    stopAnswers_[Kind::kStopReceive] = c.sessionYes;

    End(1, c.hostAgain);
    EXPECT_EQ(Stops(), c.stops);
    EXPECT_EQ(windows_.Texts(Kind::kConversation), c.conversation);
    EXPECT_EQ(windows_.Texts(Kind::kStatusBar), c.status);
    EXPECT_EQ(Reports(), c.reports);
    // Equal sizes also catch an answer that was prepared but never asked for.
    EXPECT_EQ(questions_.size(), c.hostAgain.size());
    for (const std::string& question : questions_) EXPECT_EQ(question, kHostAgain);
    EXPECT_EQ(app_.hosting.load(), c.hostingAfter);
    EXPECT_EQ(app_.roomStatsPending.load(), 0);
  }
}

TEST_F(EndSessionStepsTest, WithoutAskingAHostIsStoppedWithoutTheQuestion) {
  app_.hosting = 1;
  // No answers are passed, so a host-again question would fail here by itself.
  End(0);
  EXPECT_EQ(Stops(), Strings{"server 1 0"});
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(windows_.Texts(Kind::kStatusBar), Strings{"All chat services have been shutdown"});
}

// A Yes with no partner makes no stop at all: the server stays open and each run announces it
// again, which is why the texts appear twice.
TEST_F(EndSessionStepsTest, EndTwiceWhileHostingAloneKeepsHosting) {
  app_.hosting = 1;
  End(1, {true});
  End(1, {true});
  EXPECT_EQ(windows_.Texts(Kind::kConversation), (Strings{kServerOpen, kServerOpen}));
  EXPECT_EQ(windows_.Texts(Kind::kStatusBar),
            (Strings{"Hosting chat Session", "Hosting chat Session"}));
  EXPECT_TRUE(Stops().empty());
  EXPECT_EQ(app_.hosting.load(), 1);
}

}  // namespace

/*
 * Drives the reporting functions with a fixed clock and compares what arrives in two places: the
 * status lines kept by a recorder and the text of a real log file in a scratch folder. The log is
 * opened before each ReportTest body and only grows during it, while the recorder can be emptied.
 * Loops therefore clear the recorder on each round and check the log, where they do, as one total
 * at the end. The last test uses neither output and checks a string function on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/peer_session.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "support/net/socket.h"
#include "tests/app/report_fixture.h"

namespace {

using Kind = RecordingWindows::Kind;

class ReportTest : public ::testing::Test, public ReportFixture {
 protected:
  void SetUp() override { OpenLog(); }

  // What the log holds after its creation line.
  std::string LogReports() const {
    // Reads the file while the log is still open, so it relies on reports reaching the file
    // without the log being closed first.
    const std::string text = LogText();
    // The ASSERT macros need a function that returns void, so a wrong creation line is recorded as
    // a failure here and the rest is still returned for the caller to compare.
    EXPECT_EQ(text.compare(0, std::string(kCreationLine).size(), kCreationLine), 0) << text;
    return text.substr(std::string(kCreationLine).size());
  }
};

TEST_F(ReportTest, ReportStampsEachTextAndSendsTheSameReportToBothOutputs) {
  for (int lockFlag : {0, 1}) {
    windows.Clear();
    EXPECT_EQ(Report(app, lockFlag, "A", "B"), 1);
    const std::string expected = Stamped("A") + "\r\n" + Stamped("B");
    const auto calls = windows.CallsOf(Kind::kStatusLine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, expected);
    EXPECT_EQ(calls[0].a, lockFlag);  // lockStream as the caller said
    EXPECT_EQ(calls[0].b, 1);         // newlineFirst
  }
  // The log is not emptied between the two rounds, so it holds the report twice. In the file a
  // line end stands before each report; the window gets the text without it and the newlineFirst
  // flag instead.
  const std::string once = "\r\n" + Stamped("A") + "\r\n" + Stamped("B");
  EXPECT_EQ(LogReports(), once + once);
}

TEST_F(ReportTest, ThreeTextsGiveThreeLinesAndEveryLineReadsTheClockAgain) {
  // Static, so that the lambda below can use it without a capture. It is set again on the next
  // line so that a repeated run also starts at second 24.
  static std::atomic<int64_t> ticks{0};
  ticks = FixedClock();
  app.clockSource = [] { return ticks.fetch_add(1); };
  Report(app, 0, "one", "two", "three");
  // fetch_add returns the value before adding, so the three lines read 24, 25 and 26. A further
  // clock read between lines would skip a second and fail here.
  EXPECT_EQ(StatusLines(), std::vector<std::string>{
                               "Dec 09 10:16:24: one\r\nDec 09 10:16:25: two\r\n"
                               "Dec 09 10:16:26: three"});
}

TEST_F(ReportTest, NullFirstTextReportsNothingAndEmptyLinesStayUnstamped) {
  // A null first text ends the report at once: "B" and "C" are dropped too, and neither output is
  // touched.
  EXPECT_EQ(Report(app, 1, nullptr, "B", "C"), 0);
  EXPECT_TRUE(windows.Calls().empty());
  EXPECT_EQ(LogReports(), "");

  // An empty text differs from a null one: it still takes up a line, but that line gets no stamp.
  EXPECT_EQ(Report(app, 1, "", "B"), 1);
  EXPECT_EQ(Report(app, 1, "A", "", "C"), 1);
  EXPECT_EQ(StatusLines(), (std::vector<std::string>{
                               "\r\n" + Stamped("B"),
                               Stamped("A") + "\r\n\r\n" + Stamped("C")}));
  // Of the two line ends at the start, the first opens the report and the second ends its empty
  // first line.
  EXPECT_EQ(LogReports(), "\r\n\r\n" + Stamped("B") + "\r\n" + Stamped("A") + "\r\n\r\n" +
                              Stamped("C"));
}

// Joined texts form one stamped line with a single space between them, and a null part is left out
// without leaving a second space. Unlike Report, an empty result is not sent as a blank line: the
// call returns 0.
TEST_F(ReportTest, JoinedAndEmittedLines) {
  struct Case {
    const char* name;
    int result;
    const char* line;  // null: nothing reported
  };
  const Case cases[] = {
      {"text a b", 1, "Dec 09 10:16:24: sent file.txt 42"},
      {"text a", 1, "Dec 09 10:16:24: sent file.txt"},
      {"text b", 1, "Dec 09 10:16:24: sent 42"},
      {"null text", 0, nullptr},
      {"empty text", 0, nullptr},
      {"EmitLine", 1, "Dec 09 10:16:24: one line"},
      {"EmitLine empty", 0, nullptr},
  };
  // In the same order as the cases above, since the two arrays are matched by index. A braced list
  // is evaluated from left to right, so the lines also reach the recorder in that order.
  const int results[] = {
      ReportJoined(app, 0, "sent", "file.txt", "42"),
      ReportJoined(app, 0, "sent", "file.txt"),
      ReportJoined(app, 0, "sent", nullptr, "42"),
      ReportJoined(app, 0, nullptr, "a", "b"),
      ReportJoined(app, 0, ""),
      EmitLine(app, 0, vqString("one line")),
      EmitLine(app, 0, vqString()),
  };
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(results[i], cases[i].result) << cases[i].name;
    if (cases[i].line) expected.push_back(cases[i].line);
  }
  EXPECT_EQ(StatusLines(), expected);
}

// One table over the three peer forms: each case gives the peer and the prefix its lines carry.
struct PeerCase {
  const char* name;
  const char* userName;
  const char* address;
  int32_t port;
  const char* prefix;
};

const PeerCase kPeerCases[] = {
    {"user, address and port", "anybody", "192.0.2.7", 59152, "anybody@192.0.2.7 59152 "},
    {"no user name", "", "192.0.2.7", 59152, "192.0.2.7 59152 "},
    {"negative port", "anybody", "192.0.2.7", -1, ""},
    {"no address", "anybody", "", 59152, ""},
    {"port 0", "anybody", "192.0.2.7", 0, "anybody@192.0.2.7 0 "},
    {"line break in the user name", "eve\r\n2026: forged", "192.0.2.7", 59152,
     "eve??2026: forged@192.0.2.7 59152 "},
    {"control bytes in the address", "anybody", "192.0.2.7\n\x7f", 59152,
     "anybody@192.0.2.7?? 59152 "},
};

TEST_F(ReportTest, PeerFormsOfTheThreePeerReports) {
  vqSocket socket;
  socket.SetLastError(vqSocketError::kDisconnected);
  const std::string errorText = SocketErrorText(vqSocketError::kDisconnected);
  for (const PeerCase& c : kPeerCases) {
    SCOPED_TRACE(c.name);
    PeerSession peer;
    peer.SetUserName(c.userName);
    peer.SetAddress(c.address);
    peer.peerPort = c.port;
    windows.Clear();
    EXPECT_EQ(ReportPeer(app, 1, &peer, "first", "second"), 1);
    EXPECT_EQ(ReportPeerJoined(app, 1, &peer, "sent", "a.txt", "9"), 1);
    EXPECT_EQ(ReportPeerSocketError(app, 1, socket, &peer, "receive failed", 1), 1);
    const std::string p = c.prefix;
    // ReportPeer puts the prefix on each of its texts, while the joined form carries it once,
    // before the whole line.
    EXPECT_EQ(StatusLines(),
              (std::vector<std::string>{
                  Stamped(p + "first") + "\r\n" + Stamped(p + "second"),
                  Stamped(p + "sent a.txt 9"),
                  // The socket's error text is a plain line below the peer's.
                  Stamped(p + "receive failed") + "\r\n" + Stamped(errorText)}));
  }
  // In the log too, every line is one a report made: a stamped line, no forged one.
  const std::string log = LogReports();
  size_t lines = 0;
  // Steps over the two bytes of each line end, so that every line is visited once and must begin
  // with the stamp.
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) {
    EXPECT_EQ(log.compare(at + 2, std::string(kStamp).size(), kStamp), 0) << log.substr(at);
    ++lines;
  }
  // Each case writes five lines: two from ReportPeer, one from the joined form and two from the
  // socket error. The seven cases make 35, so an extra line fails even if it carries a stamp.
  EXPECT_EQ(lines, 5 * std::size(kPeerCases));
  // The search starts at the last character, so this checks only that the log does not finish on a
  // line break.
  EXPECT_EQ(log.find_first_of("\n\r", log.size() - 1), std::string::npos);
}

TEST_F(ReportTest, PeerReportsWithoutAPeerOrTextReportNothing) {
  PeerSession peer;
  vqSocket socket;
  socket.SetLastError(vqSocketError::kDisconnected);
  EXPECT_EQ(ReportPeer(app, 0, nullptr, "x"), 0);
  EXPECT_EQ(ReportPeer(app, 0, &peer, nullptr, "x"), 0);
  EXPECT_EQ(ReportPeerJoined(app, 0, nullptr, "x"), 0);
  EXPECT_EQ(ReportPeerJoined(app, 0, &peer, nullptr), 0);
  EXPECT_EQ(EmitPeerLine(app, 0, &peer, vqString()), 0);
  EXPECT_EQ(EmitPeerLine(app, 0, nullptr, vqString("x")), 0);
  EXPECT_TRUE(windows.Calls().empty());
  // A null text stays null: the error alone, as ReportJoined gives it.
  peer.SetAddress("192.0.2.7");
  // With an address and a valid port this peer would have a prefix, so its absence from the
  // expected line comes from the null text.
  peer.peerPort = 59152;
  EXPECT_EQ(ReportPeerSocketError(app, 0, socket, &peer, nullptr, 1), 1);
  EXPECT_EQ(StatusLines(),
            std::vector<std::string>{Stamped(SocketErrorText(vqSocketError::kDisconnected))});
}

// The result tells whether the socket holds an error, not whether anything was reported: with
// reportFlag 0 a failed socket still gives 1 and no lines.
TEST_F(ReportTest, SocketStatus) {
  const std::string error = SocketErrorText(vqSocketError::kConnectFailed);
  struct Case {
    const char* name;
    vqSocketError code;
    const char* text;
    int reportFlag;
    int result;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no error", vqSocketError::kNoError, "connect", 1, 0, {}},
      {"error, silent", vqSocketError::kConnectFailed, "connect", 0, 1, {}},
      {"error with text", vqSocketError::kConnectFailed, "connect", 1, 1,
       {Stamped("connect") + "\r\n" + Stamped(error)}},
      {"error without text", vqSocketError::kConnectFailed, nullptr, 1, 1, {Stamped(error)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.Clear();
    vqSocket socket;
    socket.SetLastError(c.code);
    EXPECT_EQ(ReportSocketStatus(app, 0, socket, c.text, c.reportFlag), c.result);
    EXPECT_EQ(StatusLines(), c.lines);
  }
}

// Each output is switched off by itself and restored before the next step, so every report has
// exactly one place to go. The comparisons come after all three, where a report sent to the wrong
// output would appear as an extra line.
TEST_F(ReportTest, Routing) {
  // No windows: the log only.
  app.windows = nullptr;
  Report(app, 1, "log only");
  app.windows = &windows;
  // Status output switched off: the log only.
  app.statusOutputEnabled = 0;
  Report(app, 1, "log only too");
  app.statusOutputEnabled = 1;
  // Logging off: the status window only.
  app.enableLogging = 0;
  Report(app, 1, "window only");
  app.enableLogging = 1;
  EXPECT_EQ(StatusLines(), std::vector<std::string>{Stamped("window only")});
  EXPECT_EQ(LogReports(), "\r\n" + Stamped("log only") + "\r\n" + Stamped("log only too"));
  // No LogFile: the status window only.
  app.DropLog();
  EXPECT_EQ(Report(app, 1, "no log"), 1);
  EXPECT_EQ(StatusLines().back(), Stamped("no log"));
  // Report above still returns 1 because the window took the text; LogWrite has only the log, so
  // it returns 0.
  EXPECT_EQ(LogWrite(app, 1, "no log"), 0);
}

TEST(PrintableNameTest, ControlBytesBecomeQuestionMarksAndBadBytesTheReplacement) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A replaced character gives one question mark however many bytes it has: the three bytes e2 80
  // ae become a single "?". Some literals are split because a hex escape takes in every hex digit
  // after it, so "\xae" directly followed by "f" would be read as one longer escape.
  const Case cases[] = {
      {"", ""},
      {"alice", "alice"},
      {"a\r\nb", "a??b"},
      {std::string("nul\0byte", 8), "nul?byte"},
      {"\x01\x1f \x7f~", "?? ?~"},
      {"J\xc3\xbcrgen \xe2\x82\xac", "J\xc3\xbcrgen \xe2\x82\xac"},  // UTF-8 kept
      {"J\xfcrgen \xc3\xa9", "J\xef\xbf\xbdrgen \xc3\xa9"},  // a bad byte spoils only itself
      {"csi\xc2\x9b" "1m", "csi?1m"},                          // a C1 control
      {"cv\xe2\x80\xae" "fdp.exe", "cv?fdp.exe"},             // right-to-left override
      {"bob\xe2\x80\xa8[12:00] eve", "bob?[12:00] eve"},      // line separator
      {"\xef\xbb\xbfzero\xe2\x80\x8bwidth", "?zero?width"},  // invisible characters
  };
  for (const Case& c : cases) {
    // Length and bytes are passed separately, here and in the comparison, so the case with a zero
    // byte in the middle is not cut short at "nul".
    const vqString in = StringOfBytes(c.in.data(), static_cast<uint32_t>(c.in.size()));
    const vqString out = PrintableName(in);
    EXPECT_EQ(std::string(out.c_str(), out.Length()), c.out);
  }
  // The cast gives the null pointer the type const char*, which selects that form of the call;
  // null comes back as an empty string.
  EXPECT_STREQ(PrintableName(static_cast<const char*>(nullptr)).c_str(), "");
}

}  // namespace

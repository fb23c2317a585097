// The receive thread's answer to each command letter a partner may send in a live session: what
// the conversation, the status bar, the keystroke echo and the reports show, whether the session
// goes on, and what the partner gets back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "live_session_helper.h"

namespace {

// Set as the remote text colour in the letter test. It differs from kBlack, so a chat line drawn
// in the colour of a notice, or a notice drawn in the partner's, fails its case.
constexpr Rgb kRemoteColour{12, 34, 200};

// One expected conversation entry. Text and colour are compared separately, because a line with
// the right words in the wrong colour is also a failure.
struct Line {
  std::string text;
  Rgb colour;
};

// One row of the letter table. A null prepare or check is skipped. The vectors for conversation,
// statusBar and echoes are exact, so an empty one claims that nothing was shown there. The reports
// vector only names lines that must be among those reported, so an empty one claims nothing.
struct LetterCase {
  const char* what;
  bool roomMode;
  std::function<void(LiveSession&)> prepare;  // alice's settings before the thread starts
  std::function<bool(LiveSession&)> send;     // what bob sends
  std::vector<Line> conversation;             // every line after the start line, in order
  std::vector<std::string> statusBar;         // every status-bar text, in order
  std::vector<std::string> echoes;            // the keystroke echo, key by key
  std::vector<std::string> reports;           // reports that must be there
  bool ends;                                  // the session ends (else it goes on)
  std::function<void(LiveSession&)> check;    // more, on bob's side or in AppGlobals
};

// Builds a send step for a message that is a header alone. The arguments are captured by value
// because the returned function runs long after this call has returned. Send gives 1 on success,
// which the step turns into true.
std::function<bool(LiveSession&)> Sends(char letter, uint32_t value = 0) {
  return [letter, value](LiveSession& s) { return s.Send(letter, value) == 1; };
}

// Takes the body as std::string, not as a C string, so that a NUL inside it survives. A case with
// a NUL must therefore build its string with an explicit length.
std::function<bool(LiveSession&)> SendsBody(char letter, std::string body) {
  return [letter, body](LiveSession& s) { return s.SendBody(letter, body) == 1; };
}

// Sends one 'T' message per key, in order, and stops at the first that fails, so that the test
// does not go on to judge a half-sent sequence.
std::function<bool(LiveSession&)> SendsTyped(std::vector<uint32_t> keys) {
  return [keys](LiveSession& s) {
    for (uint32_t key : keys) {
      if (s.Send('T', key) != 1) return false;
    }
    return true;
  };
}

// Bob gets a refusal 'n' from alice.
void BobIsRefused(LiveSession& s) {
  // A failed ASSERT leaves only this helper, not the test that called it. The checks below it are
  // skipped, while the test still goes on to compare the conversation and the reports.
  ReceivedMessage answer = s.Receive();
  ASSERT_TRUE(answer.Whole());
  EXPECT_EQ(answer.head.Letter(), 'n');
  EXPECT_EQ(answer.head.value.Get(), 0u);
  EXPECT_STREQ(answer.head.SenderName(), "alice");
}

// Bob gets alice's 'D', then the end of the stream.
void BobGetsDisconnect(LiveSession& s) {
  // The 'D' has to be read first: PartnerSeesEnd expects the end of the stream next, with no
  // message before it. The sign-off cases rely on the same thing to show that no 'D' came back.
  ReceivedMessage answer = s.Receive();
  ASSERT_TRUE(answer.Whole());
  EXPECT_EQ(answer.head.Letter(), 'D');
  EXPECT_STREQ(answer.head.SenderName(), "alice");
  EXPECT_TRUE(s.PartnerSeesEnd());
}

// Equal characters seal to far fewer bytes than they open to, so this body fails if the receiver
// limits the opened text to a small multiple of the sealed size.
const std::string kThousand(1000, 'z');
const std::string kMebibyte(1048576, 'm');

// The tag characters of `ascii` (TAG LATIN SMALL LETTER G for 'g' ...), four bytes each.
std::string Tags(const std::string& ascii) {
  // Tag characters are U+E0000 plus the ASCII code, so in UTF-8 the first two bytes are always F3
  // A0 and only the last two vary. For 'g' (0x67) the code is 0xE0067: bits 6 to 11 give 0x01 and
  // so 0x81, the low six bits give 0x27 and so 0xA7, which makes F3 A0 81 A7.
  std::string out;
  for (char c : ascii) {
    const uint32_t code = 0xE0000 + static_cast<unsigned char>(c);
    out += {'\xF3', '\xA0', static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
  }
  return out;
}
// U+1F3F4, the base of the regional flags, with U+E007F below it to end a tag sequence. Both must
// stay defined above kFlagsLine: namespace-scope strings in one file are initialised from top to
// bottom, and kFlagsLine is built from them.
const std::string kBlackFlag = "\xF0\x9F\x8F\xB4";
const std::string kCancelTag = "\xF3\xA0\x81\xBF";
// The flags of England, Scotland and Wales, then 32 tags that spell a sentence behind a flag.
const std::string kFlagsLine = kBlackFlag + Tags("gbeng") + kCancelTag + kBlackFlag +
                               Tags("gbsct") + kCancelTag + kBlackFlag + Tags("gbwls") +
                               kCancelTag + " " + kBlackFlag +
                               Tags("send the key to mallory tonight!") + kCancelTag;
// Repeats U+FFFD, three bytes in UTF-8, once for each character that is replaced. The hidden
// sentence needs 33: its 32 tags and the cancel tag that closes them.
std::string Replacements(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "\xEF\xBF\xBD";
  return out;
}

// The table is built by a function, so it is made when the test runs, after the strings above are
// initialised. In the flags case the expected text is cut four bytes after the start of the last
// black flag, the length of that flag in UTF-8. The three real flags and the last base flag
// therefore stay, and only the tags behind it turn into U+FFFD.
std::vector<LetterCase> Cases() {
  // Control bytes are expected as U+2400 plus their value: ESC (0x1B) becomes U+241B, which is E2
  // 90 9B. The literal is split before "B" because B is a hex digit and would be read as part of
  // the \x80 escape. Of the six typed keys, each gives a status-bar text, but only 65, 13 and 8
  // give an echo. The numbers in the W and C reports are the letters' ASCII codes, 87 and 67.
  return {
      {"S: a chat line in the partner's colour", false, nullptr, SendsBody('S', "hi alice"),
       {{"bob Says>\nhi alice\n\n", kRemoteColour}}, {"bob sent text message"}, {}, {}, false,
       nullptr},
      {"S: 1000 equal characters, far beyond twice their sealed size", false, nullptr,
       SendsBody('S', kThousand), {{"bob Says>\n" + kThousand + "\n\n", kRemoteColour}},
       {"bob sent text message"}, {}, {}, false, nullptr},
      {"S: the largest text, 1 MiB", false, nullptr, SendsBody('S', kMebibyte),
       {{"bob Says>\n" + kMebibyte + "\n\n", kRemoteColour}}, {"bob sent text message"}, {}, {},
       false, nullptr},
      {"S: control bytes show as pictures, a NUL cuts nothing, and the line keeps its end",
       false, nullptr, SendsBody('S', std::string("A\0B\x1B[2J\r\x07", 9)),
       {{"bob Says>\nA\xE2\x90\x80"
         "B\xE2\x90\x9B[2J\xE2\x90\x8D\xE2\x90\x87\n\n",
         kRemoteColour}},
       {"bob sent text message"}, {}, {}, false, nullptr},
      {"S: one bad byte spoils only itself", false, nullptr,
       SendsBody('S', "caf\xE9 \xC3\xA9t\xC3\xA9\r\nnext"),
       {{"bob Says>\ncaf\xEF\xBF\xBD \xC3\xA9t\xC3\xA9\nnext\n\n", kRemoteColour}},
       {"bob sent text message"}, {}, {}, false, nullptr},
      {"S: real flags arrive as written, a sentence hidden behind a flag as U+FFFD", false,
       nullptr, SendsBody('S', kFlagsLine),
       {{"bob Says>\n" + kFlagsLine.substr(0, kFlagsLine.rfind(kBlackFlag) + 4) +
             Replacements(33) + "\n\n",
         kRemoteColour}},
       {"bob sent text message"}, {}, {}, false, nullptr},
      {"T: keys hidden by the sender, shown, and without an echo", false, nullptr,
       SendsTyped({0xFFFFFFFF, 65, 13, 8, 127, 300}), {},
       std::vector<std::string>(6, "bob is typing a message"), {"A", "\n", "\b"}, {}, false,
       nullptr},
      {"a: an administrator message in black", false, nullptr,
       SendsBody('a', "server going down"), {{"server going down\n\n", kBlack}},
       {"bob sent admin message"}, {}, {}, false, nullptr},
      {"a: in a chatroom, named after the server", true, nullptr, SendsBody('a', "welcome"),
       {{"welcome\n\n", kBlack}}, {"Lobby sent admin message"}, {}, {}, false, nullptr},
      {"a: an ESC sequence shows as text", false, nullptr, SendsBody('a', "\x1B]0;owned\x07"),
       {{"\xE2\x90\x9B]0;owned\xE2\x90\x87\n\n", kBlack}}, {"bob sent admin message"}, {}, {},
       false, nullptr},
      {"s: a reply without a body", true,
       [](LiveSession& s) {
         // Starts with an old text and a pending request, so the check can tell that the empty
         // reply cleared both, rather than finding them empty from the start.
         s.local.app.SetShared(s.local.app.roomStatsText, "old");
         s.local.app.roomStatsPending = 1;
       },
       Sends('s', 0), {}, {}, {},
       {"Reading SPPCR stats", "Error receiving SPPCR stats bad CN sequence"}, false,
       [](LiveSession& s) {
         // The copy is a temporary that lives to the end of the full expression. Wrapping it in
         // std::string takes the characters before it goes.
         EXPECT_EQ(std::string(s.local.app.CopyShared(s.local.app.roomStatsText).c_str()), "");
         EXPECT_EQ(s.local.app.roomStatsPending.load(), 0);
       }},
      {"s: a reply with the statistics", true,
       [](LiveSession& s) { s.local.app.roomStatsPending = 1; },
       SendsBody('s', "12 users online"), {}, {}, {}, {"Reading SPPCR stats"}, false,
       [](LiveSession& s) {
         EXPECT_EQ(std::string(s.local.app.CopyShared(s.local.app.roomStatsText).c_str()),
                   "12 users online");
         EXPECT_EQ(s.local.app.roomStatsPending.load(), 0);
       }},
      {"s: statistics with control bytes and a bad byte, kept as text", true,
       [](LiveSession& s) { s.local.app.roomStatsPending = 1; },
       SendsBody('s', std::string("eve\x1B[31m\xFF\0online", 16)), {}, {}, {},
       {"Reading SPPCR stats"}, false,
       [](LiveSession& s) {
         // Built with the explicit length, so that a raw NUL left in the stored text would show up
         // in the comparison instead of cutting it short. The body's NUL must arrive as the
         // picture E2 90 80.
         const vqString stats = s.local.app.CopyShared(s.local.app.roomStatsText);
         EXPECT_EQ(std::string(stats.c_str(), stats.Length()),
                   "eve\xE2\x90\x9B[31m\xEF\xBF\xBD\xE2\x90\x80online");
       }},
      {"W and C: not for a live session", false, nullptr,
       [](LiveSession& s) { return s.Send('W') == 1 && s.Send('C') == 1; }, {}, {}, {},
       {"bob sent bad SPPC CM EC 87", "bob sent bad SPPC CM EC 67"}, false, nullptr},
      {"W and C in a chatroom", true, nullptr,
       [](LiveSession& s) { return s.Send('W') == 1 && s.Send('C') == 1; }, {}, {}, {},
       {"Lobby sent bad SPPCR CM EC 87", "Lobby sent bad SPPCR CM EC 67"}, false, nullptr},
      {"u and n: answers to a request this side never made are shown and dropped", false,
       nullptr, [](LiveSession& s) { return s.Send('u') == 1 && s.Send('n') == 1; },
       {{"Remote host has denied file transfer request\n", kBlack}}, {}, {},
       {"Remote host allowed SPPFT request", "Remote host denied SPPFT request"}, false,
       nullptr},
      {"U: uploads disabled", false,
       [](LiveSession& s) {
         // The wait state starts nonzero so that the check for 0 proves the refusal reset it.
         s.local.app.allowUploads = 0;
         s.local.app.transferWaitState = 5;
       },
       Sends('U'),
       {{"bob submitted a file transfer request\n", kBlack},
        {"File sharing has been disabled on this host\n", kBlack}},
       {}, {},
       {"bob sent SPPFT request", "SPPFT request denied",
        "File sharing has been disabled on this host"},
       false,
       [](LiveSession& s) {
         BobIsRefused(s);
         EXPECT_EQ(s.local.app.transferWaitState.load(), 0);
       }},
      {"U: while a transfer runs", false,
       [](LiveSession& s) {
         // Uploads are allowed here, so the refusal can only come from the transfer that is
         // already running. The different wording of the notice and the report confirms which
         // reason was used.
         s.local.app.allowUploads = 1;
         s.local.app.transferActive = 1;
       },
       Sends('U'),
       {{"bob submitted a file transfer request\n", kBlack},
        {"File transfer denied, currently transferring a file\n", kBlack}},
       {}, {}, {"bob sent SPPFT request", "SPPFT request denied, currently transferring a file"},
       false, BobIsRefused},
      {"B: the host's line is busy", false, nullptr, Sends('B'),
       {{"bob chat line is currently busy.\nSigning off...\n", kBlack}}, {}, {},
       {"bob SPPC line busy", "Sending SPPC DC request"}, true, BobGetsDisconnect},
      {"D: the partner signs off", false, nullptr, Sends('D'),
       {{"bob has signed off\n", kBlack}}, {}, {},
       {"SPPC DC HDR received", "bob has signed off"}, true,
       [](LiveSession& s) {
         // Closed before the end of the run, which then sends nothing: no 'D' comes back.
         EXPECT_TRUE(s.PartnerSeesEnd());
         EXPECT_EQ(s.ReportCount("Sending SPPC DC request"), 0u);
       }},
      {"D in a chatroom", true, nullptr, Sends('D'), {{"Lobby has signed off\n", kBlack}}, {},
       {}, {"SPPCR DC HDR received", "bob has signed off"}, true,
       [](LiveSession& s) { EXPECT_TRUE(s.PartnerSeesEnd()); }},
  };
}

// Runs every row on a fresh session, so nothing carries over from one letter to the next. Settings
// come first, then the thread starts, bob sends, and the test waits until the message has been
// dealt with. Only then does it compare what was recorded.
TEST(ReceiveLettersTest, EachLetterShowsItsLinesAndGoesOnOrEnds) {
  for (const LetterCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    // These settings are made before Start, so the thread runs with them from its first line. The
    // case's own prepare comes last and can override any of them.
    app.SetShared(app.remoteTextColour, kRemoteColour);
    app.SetShared(app.roomServerName, "Lobby");
    app.chatRoomMode = c.roomMode ? 1 : 0;
    if (c.prepare) c.prepare(session);
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(c.send(session));

    // An end brought about by the partner's 'B' or 'D' is an orderly one, so the run's result is
    // 0.
    if (c.ends) {
      ASSERT_TRUE(session.WaitForRunEnd());
      EXPECT_EQ(session.RunResult(), 0);
    } else {
      // Also serves as the point to wait for: bob's further chat line is handled after the case's
      // messages, so once it is shown, their effects are there to be compared. Without it, a case
      // that expects no output could pass before the thread had read anything.
      ASSERT_TRUE(session.SessionGoesOn());
    }
    if (c.check) c.check(session);

    std::vector<RecordingWindows::Call> lines = session.Conversation();
    if (!c.ends) {
      // Must hold before pop_back, which is undefined on an empty vector.
      ASSERT_FALSE(lines.empty());
      lines.pop_back();  // the line that showed the session goes on
    }
    // An ASSERT, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(lines.size(), c.conversation.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // Size and text are checked apart, and the text through EXPECT_TRUE, so that a failure in
      // the 1 MiB case prints two numbers and an index instead of both texts.
      EXPECT_EQ(lines[i].text.size(), c.conversation[i].text.size()) << i;
      EXPECT_TRUE(lines[i].text == c.conversation[i].text) << i;
      EXPECT_TRUE(lines[i].colour == c.conversation[i].colour) << i;
    }
    std::vector<std::string> bar = session.local.windows.Texts(Kind::kStatusBar);
    if (!c.ends) bar.pop_back();  // "bob sent text message" of the last line
    EXPECT_EQ(bar, c.statusBar);
    EXPECT_EQ(session.Echoes(), c.echoes);
    for (const std::string& report : c.reports) {
      EXPECT_TRUE(session.local.Reported(report)) << report;
    }
  }
}

// The start of the session names the partner, or this host's own screen name when it hosts, and
// begins the keystroke echo with an empty line.
TEST(ReceiveLettersTest, TheSessionStartNamesWhoIsOnTheOtherSide) {
  struct StartCase {
    const char* what;
    int hosting;
    int roomMode;
    std::string conversationStart;
    std::string report;
  };
  const StartCase cases[] = {
      {"connected to a host", 0, 0, "bob chat session started at: ", "bob SPPC session started"},
      {"hosting", 1, 0, "alice chat session started at: ", "alice SPPC session started"},
      {"in a chatroom", 0, 1, "Lobby chat session started at: ", "Lobby SPPCR session started"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    app.hosting = c.hosting;
    app.chatRoomMode = c.roomMode;
    app.SetShared(app.roomServerName, "Lobby");
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer. Noon
    // UTC on 1 January keeps the local year at 2027 in every time zone, so the check for the year
    // does not depend on where the test runs.
    app.clockSource = +[] { return int64_t{1798804800}; };  // 2027, New Year's day, noon UTC
    ASSERT_TRUE(session.Start());
    // Read straight after Start, without a wait: the start line must already be there when Start
    // returns. CallsOf is used because the session's own Conversation leaves that line out.
    const std::vector<RecordingWindows::Call> lines =
        session.local.windows.CallsOf(Kind::kConversation);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of
    // the line holds the formatted time, of which only the year and the final newline are checked.
    EXPECT_EQ(lines[0].text.rfind(c.conversationStart, 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find(", 2027 "), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[0].text.back(), '\n');
    EXPECT_TRUE(session.local.Reported(c.report));
    // Looks for the single-space status line that opens the echo. Unlike the conversation line, it
    // is waited for, because it need not have been recorded by the time Start returns.
    const auto echoBegun = [](const std::vector<RecordingWindows::Call>& calls) {
      for (const RecordingWindows::Call& call : calls) {
        if (call.kind == Kind::kStatusLine && call.text == " " && call.b == 1) return true;
      }
      return false;
    };
    EXPECT_TRUE(session.local.windows.WaitFor(echoBegun));
  }
}

// Names a partner chose reach the conversation, the status bar and the reports with their control
// characters shown as '?', so that no name can forge a line.
TEST(ReceiveLettersTest, ControlCharactersInTheSendersNameAreShownAsQuestionMarks) {
  LiveSession session;
  ASSERT_TRUE(session.Open());
  // Two names are in play. This one, in alice's record of the peer, appears in the start report
  // and the sign-off line. The name in each message header, set on bob's side below, appears in
  // the chat line, the status bar and the other reports. Both have to be cleaned.
  session.local.Peer().SetScreenName("bob\r\nFAKE");
  ASSERT_TRUE(session.Start());
  session.partner.app.SetShared(session.partner.app.screenName, "eve\n12:00 admin");
  ASSERT_EQ(session.SendBody('S', "hello"), 1);
  ASSERT_EQ(session.Send('T', 65), 1);
  // Not a letter for a live session, so it brings the header's name into an error report. The 'D'
  // after it ends the run, which guarantees that all four messages have been handled before the
  // checks.
  ASSERT_EQ(session.Send('W'), 1);
  ASSERT_EQ(session.Send('D'), 1);
  ASSERT_TRUE(session.WaitForRunEnd());

  EXPECT_TRUE(session.local.Reported("bob??FAKE SPPC session started"));
  const std::vector<std::string> lines = session.ConversationTexts();
  ASSERT_EQ(lines.size(), 2u);
  // Each control character becomes one '?', so the single newline gives one here, while the CR and
  // LF in the peer's name give two. The newline after "Says>" belongs to the line's own layout.
  EXPECT_EQ(lines[0], "eve?12:00 admin Says>\nhello\n\n");
  EXPECT_EQ(lines[1], "bob??FAKE has signed off\n");
  EXPECT_EQ(session.local.windows.Texts(Kind::kStatusBar),
            (std::vector<std::string>{"eve?12:00 admin sent text message",
                                      "eve?12:00 admin is typing a message"}));
  EXPECT_TRUE(session.local.Reported("eve?12:00 admin sent bad SPPC CM EC 87"));
  EXPECT_TRUE(session.local.Reported("eve?12:00 admin has signed off"));
  // Goes through every report, not just the expected ones, since a raw newline from either name
  // would let its tail pass for a separate log line.
  for (const std::string& report : session.local.Reports()) {
    EXPECT_EQ(report.find("\nFAKE"), std::string::npos) << report;
    EXPECT_EQ(report.find("\n12:00 admin"), std::string::npos) << report;
  }
}

// A bad byte in a name is shown as U+FFFD, and the rest of the name stays as it is.
TEST(ReceiveLettersTest, ABadByteInTheSendersNameShowsAsTheReplacementCharacter) {
  LiveSession session;
  ASSERT_TRUE(session.Open());
  ASSERT_TRUE(session.Start());
  // FC cannot occur in valid UTF-8, while C3 A9 is a proper two-byte character. The name thus
  // holds one byte to be replaced and one sequence that must pass unchanged.
  session.partner.app.SetShared(session.partner.app.screenName, "J\xFCrgen \xC3\xA9");
  ASSERT_EQ(session.SendBody('S', "hello"), 1);
  ASSERT_EQ(session.Send('T', 65), 1);
  ASSERT_EQ(session.Send('D'), 1);
  ASSERT_TRUE(session.WaitForRunEnd());
  // The one bad byte grows to the three bytes EF BF BD. The same form is expected in the chat
  // line, both status-bar texts and the sign-off report.
  const std::string shown = "J\xEF\xBF\xBDrgen \xC3\xA9";
  const std::vector<std::string> lines = session.ConversationTexts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], shown + " Says>\nhello\n\n");
  EXPECT_EQ(session.local.windows.Texts(Kind::kStatusBar),
            (std::vector<std::string>{shown + " sent text message",
                                      shown + " is typing a message"}));
  EXPECT_TRUE(session.local.Reported(shown + " has signed off"));
}

}  // namespace

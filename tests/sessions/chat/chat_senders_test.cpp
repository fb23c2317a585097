// The chat panel's two senders on a connection whose other end reads with the control calls: what
// goes on the wire, what is left unsent, and the words of each failure.
#include <gtest/gtest.h>

#include <string>

#include "app/app_globals.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/control/wire_limits.h"
#include "session_pair_helper.h"

namespace {

using Kind = RecordingWindows::Kind;

// The value expected in a typing notice when keys may not be shown. It differs from the key codes
// the cases use: 'a' would otherwise travel as 97 and backspace as 8.
constexpr uint32_t kHiddenKey = 0xFFFFFFFF;

// Bob sends to alice, who reads with the receive thread's calls.
struct Senders : SidePair {
  // No session start runs here, so the connected flag is set by hand; without it both senders
  // would turn back before touching the socket. The name is what the partner later reads as the
  // sender's. EXPECT is used because ASSERT returns from its function, which a constructor does
  // not allow.
  Senders() {
    EXPECT_TRUE(Open());
    client.app.connected = 1;
    client.app.SetShared(client.app.screenName, "bob");
  }
  TestSide& bob() { return client; }
  TestSide& alice() { return host; }
  // True when nothing arrives for alice within a moment.
  bool AliceHearsNothing() {
    // Reads straight from the socket, so any unread byte of an earlier message counts as heard:
    // read the expected messages first. Only a timeout is silence. A closed or broken connection
    // also fails the read, but must not pass for a partner that was sent nothing.
    vqSocket reader;
    uint8_t byte;
    return reader.Receive(alice().Peer().socketHandle.load(), &byte, 1, 1, 0, 200 * 1000) < 0 &&
           reader.LastError() == vqSocketError::kTimedOut;
  }
};

TEST(ChatSendersTest, AChatLineGoesOutLessOneLineFeedAtItsEnd) {
  struct Case {
    const char* typed;
    ChatSendResult result;
    const char* onWire;  // null: nothing is sent
  };
  // Only the last character is looked at, and only one line feed goes: "two ends\n\n" keeps its
  // first feed, and a feed inside the text stays. A lone "\n" becomes empty and is then treated
  // like an empty line.
  const Case cases[] = {
      {"hello", ChatSendResult::kSent, "hello"},
      {"hello\n", ChatSendResult::kSent, "hello"},
      {"two ends\n\n", ChatSendResult::kSent, "two ends\n"},
      {"line\nand more", ChatSendResult::kSent, "line\nand more"},
      {"\n", ChatSendResult::kNothingToSend, nullptr},
      {"", ChatSendResult::kNothingToSend, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new connection for each case, so that bytes left over from one case cannot be read as the
    // answer of the next.
    Senders pair;
    vqString sent("untouched");
    EXPECT_EQ(SendChatText(pair.bob().app, kGuiLock, vqString(c.typed), &sent), c.result);
    if (c.onWire == nullptr) {
      // The out parameter is written only when a line was sent, so the caller's text survives a
      // refusal.
      EXPECT_EQ(sent, vqString("untouched"));
      EXPECT_TRUE(pair.AliceHearsNothing());
      continue;
    }
    EXPECT_EQ(sent, vqString(c.onWire));
    const ReceivedMessage message = ReceiveMessage(pair.alice());
    ASSERT_TRUE(message.Whole());
    EXPECT_EQ(message.head.Letter(), 'S');
    EXPECT_STREQ(message.head.SenderName(), "bob");
    // A chat line has a body after its head; compare the typing notice below, where raw is 0.
    EXPECT_EQ(message.raw, 1);
    EXPECT_EQ(message.unsealed, 1);
    EXPECT_EQ(message.body, c.onWire);
    EXPECT_TRUE(pair.bob().Reports().empty());
  }
}

TEST(ChatSendersTest, NothingIsSentWithoutALiveSession) {
  Senders pair;
  // The socket stays open, so it is the flag alone that stops both senders.
  pair.bob().app.connected = 0;
  EXPECT_EQ(SendChatText(pair.bob().app, kGuiLock, vqString("hello")),
            ChatSendResult::kNotConnected);
  EXPECT_EQ(SendTypingNotice(pair.bob().app, kGuiLock, 'a'), TypingNoticeResult::kNotSent);
  EXPECT_TRUE(pair.AliceHearsNothing());
  // Being unconnected is not treated as an error: nothing is shown in any window.
  EXPECT_TRUE(pair.bob().windows.Calls().empty());
}

// The two settings act separately. With viewable keys off the notice still goes out, but carries
// the hidden value for letters and backspace alike; in chat room mode no notice goes out, even
// with viewable keys on.
TEST(ChatSendersTest, TypingNoticesCarryTheKeyOnlyWhenKeysMayBeShown) {
  struct Case {
    int viewable;
    int chatRoom;
    int key;
    TypingNoticeResult result;
    uint32_t value;
  };
  const Case cases[] = {
      {1, 0, 'a', TypingNoticeResult::kSent, 97},
      {1, 0, 8, TypingNoticeResult::kSent, 8},
      {0, 0, 'a', TypingNoticeResult::kSent, kHiddenKey},
      {0, 0, 8, TypingNoticeResult::kSent, kHiddenKey},
      {1, 1, 'a', TypingNoticeResult::kNotSent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewable) + " " + std::to_string(c.chatRoom) + " " +
                 std::to_string(c.key));
    Senders pair;
    pair.bob().app.allowViewableKey = c.viewable;
    pair.bob().app.chatRoomMode = c.chatRoom;
    EXPECT_EQ(SendTypingNotice(pair.bob().app, kGuiLock, c.key), c.result);
    // The value of an unsent case is never compared, which is why its row can hold 0.
    if (c.result != TypingNoticeResult::kSent) {
      EXPECT_TRUE(pair.AliceHearsNothing());
      continue;
    }
    const ReceivedMessage message = ReceiveMessage(pair.alice());
    ASSERT_TRUE(message.Whole());
    EXPECT_EQ(message.head.Letter(), 'T');
    EXPECT_EQ(message.head.value.Get(), c.value);
    EXPECT_EQ(message.raw, 0);  // no body follows
  }
}

TEST(ChatSendersTest, AChatLineInAChatroomSessionGoesOutTheSameWay) {
  Senders pair;
  // The same setting that holds back typing notices must leave chat lines alone.
  pair.bob().app.chatRoomMode = 1;
  EXPECT_EQ(SendChatText(pair.bob().app, kGuiLock, vqString("to the room")), ChatSendResult::kSent);
  const ReceivedMessage message = ReceiveMessage(pair.alice());
  ASSERT_TRUE(message.Whole());
  EXPECT_EQ(message.head.Letter(), 'S');
  EXPECT_EQ(message.body, "to the room");
}

// Sealing refuses mode 0; sending fails on a connection the partner has closed.
TEST(ChatSendersTest, FailuresAreShownAndReportedInTheirOwnWords) {
  {
    SCOPED_TRACE("the text cannot be sealed");
    Senders pair;
    // Sealing comes before sending, so this failure leaves the wire untouched.
    pair.bob().app.encryptionMode = 0;
    EXPECT_EQ(SendChatText(pair.bob().app, kGuiLock, vqString("secret")), ChatSendResult::kFailed);
    EXPECT_EQ(pair.bob().windows.Texts(Kind::kConversation),
              std::vector<std::string>{"Error encrypting text message\n"});
    EXPECT_TRUE(pair.bob().Reported("Error encrypting SPPC text message"));
    // The earlier error line is still in the list, so only the last one is compared from here on.
    EXPECT_EQ(SendTypingNotice(pair.bob().app, kGuiLock, 'a'), TypingNoticeResult::kFailed);
    EXPECT_EQ(pair.bob().windows.Texts(Kind::kConversation).back(),
              "Error encrypting status message\n");
    EXPECT_TRUE(pair.bob().Reported("Error encrypting SPPC TYP status HDR"));
    EXPECT_TRUE(pair.AliceHearsNothing());
    // A failed send does not end the session by itself: the senders leave the flag as it was.
    EXPECT_EQ(pair.bob().app.connected.load(), 1);
  }
  {
    SCOPED_TRACE("the partner has gone");
    Senders pair;
    // Only alice's end closes. Bob's flag stays 1, so his senders still try the socket instead of
    // answering that they are not connected.
    pair.alice().Peer().CloseConnection();
    // The first write may still be taken by the system: send until the loss shows.
    ChatSendResult result = ChatSendResult::kSent;
    // The limit of 50 keeps the test from running on if the loss never shows. The loop stops at
    // the first failure, so exactly one error line is expected after it.
    for (int i = 0; i < 50 && result == ChatSendResult::kSent; ++i) {
      result = SendChatText(pair.bob().app, kGuiLock, vqString("anyone?"));
    }
    EXPECT_EQ(result, ChatSendResult::kFailed);
    EXPECT_EQ(pair.bob().windows.Texts(Kind::kConversation),
              std::vector<std::string>{"Error sending text message\n"});
    EXPECT_TRUE(pair.bob().Reported("Error sending SPPC text message"));
    EXPECT_EQ(SendTypingNotice(pair.bob().app, kGuiLock, 'a'), TypingNoticeResult::kFailed);
    EXPECT_TRUE(pair.bob().Reported("Error sending SPPC TYP status message"));
    // Unlike a notice that cannot be sealed, one that cannot be sent is only reported: the
    // conversation still holds just the line from the failed chat text.
    EXPECT_EQ(pair.bob().windows.Texts(Kind::kConversation).size(), 1u);
    EXPECT_EQ(pair.bob().app.connected.load(), 1);
  }
}

// The partner takes bodies of at most kMaxBodyPlain bytes: a longer line is not sent at all, and
// the session goes on. A line of exactly that size, with its line feed, still goes out.
TEST(ChatSendersTest, ALineLongerThanThePartnerTakesIsNotSent) {
  Senders pair;
  const std::string longest(kMaxBodyPlain, 'x');
  // The limit applies after the line feed is taken off: 1048577 typed bytes leave 1048576 for the
  // body, which just fits.
  EXPECT_EQ(SendChatText(pair.bob().app, kGuiLock, vqString((longest + "\n").c_str())),
            ChatSendResult::kSent);
  // Alice must read this message here, or its bytes would be mistaken for part of the refused line
  // at the end.
  const ReceivedMessage message = ReceiveMessage(pair.alice());
  ASSERT_TRUE(message.Whole());
  EXPECT_EQ(message.body.size(), kMaxBodyPlain);

  // One byte over, with no line feed at the end to bring it back under the limit.
  const std::string tooLong = longest + "y";
  vqString sent("untouched");
  EXPECT_EQ(SendChatText(pair.bob().app, kGuiLock, vqString(tooLong.c_str()), &sent),
            ChatSendResult::kFailed);
  EXPECT_EQ(sent, vqString("untouched"));
  EXPECT_EQ(pair.bob().windows.Texts(Kind::kConversation),
            std::vector<std::string>{"Error sending text message\n"});
  // With exactly one report, the two phrases below must stand in the same one: the general failure
  // and its cause.
  ASSERT_EQ(pair.bob().Reports().size(), 1u);
  EXPECT_TRUE(pair.bob().Reported("Error sending SPPC text message"));
  EXPECT_TRUE(pair.bob().Reported("Text message longer than 1048576 bytes"));
  // The length is checked before the first byte goes out, so no part of a message is left in the
  // stream and the connection stays usable.
  EXPECT_TRUE(pair.AliceHearsNothing());
  EXPECT_EQ(pair.bob().app.connected.load(), 1);
}

}  // namespace

/*
 * Checks the stream on which a conversation line is composed in pieces and then handed to the
 * windows. StreamClear empties the line, further pieces add to it, and StreamFlush passes it on
 * whole with the thread's current colour and keeps it for another flush. Each thread composes its
 * own line for each program state, so writers need no lock around a line. RecordingWindows
 * collects the calls, and the tests read them after joining the writing threads.
 */
#include "app/conversation_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "tests/common/recording_windows.h"

namespace {

using Kind = RecordingWindows::Kind;

TEST(ConversationStreamTest, AFlushHandsOverTheWholeLineAndKeepsIt) {
  RecordingWindows windows;
  AppGlobals app;
  app.conversation << StreamClear << "nothing shows" << StreamFlush;  // no windows yet
  EXPECT_STREQ(app.conversation.Line().c_str(), "nothing shows");
  app.windows = &windows;

  vqString name("Bob");
  app.conversation << StreamClear << name << " Says>\n" << "hi" << "\n\n" << StreamFlush;
  app.conversation << StreamFlush;  // the line is kept: it shows again
  app.conversation << StreamClear << StreamFlush;  // an empty line shows nothing
  // A null piece adds no text. The line is still empty from the clear above, so this flush records
  // nothing either and the count stays at 2.
  app.conversation << static_cast<const char*>(nullptr) << StreamFlush;

  const std::vector<RecordingWindows::Call> lines = windows.CallsOf(Kind::kConversation);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Bob Says>\nhi\n\n");
  EXPECT_EQ(lines[1].text, "Bob Says>\nhi\n\n");
  EXPECT_EQ(lines[0].colour, kBlack);
  // The windows are called on the thread that flushed, not on another one.
  EXPECT_EQ(lines[0].thread, std::this_thread::get_id());
}

TEST(ConversationStreamTest, TheColourBelongsToTheThreadThatSetIt) {
  RecordingWindows windows;
  AppGlobals app;
  app.windows = &windows;
  app.conversation.SetTextColour(Rgb{0, 0, 255});
  std::thread other([&] {
    app.conversation << StreamClear << "theirs\n" << StreamFlush;  // still black here
  });
  // Joining here fixes the order of the calls: the other thread's line is recorded first, before
  // this thread writes its own.
  other.join();
  app.conversation << StreamClear << "mine\n" << StreamFlush;
  app.conversation.SetTextColour(kBlack);
  app.conversation << StreamClear << "notice\n" << StreamFlush;
  const std::vector<RecordingWindows::Call> lines = windows.CallsOf(Kind::kConversation);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "theirs\n");
  EXPECT_EQ(lines[0].colour, kBlack);
  EXPECT_EQ(lines[1].colour, (Rgb{0, 0, 255}));
  EXPECT_EQ(lines[2].colour, kBlack);
}

TEST(ConversationStreamTest, LinesOfFourThreadsArriveWholeInTheirColours) {
  RecordingWindows windows;
  AppGlobals app;
  app.windows = &windows;
  constexpr int kThreads = 4;
  constexpr int kLines = 1000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&app, t] {
      // The red level identifies the writer: 0, 60, 120 and 180 for the four threads. It stays
      // within a byte up to t = 4 (240); t = 5 would wrap from 300 to 44.
      const uint8_t level = static_cast<uint8_t>(60 * t);
      app.conversation.SetTextColour(Rgb{level, 0, 0});
      for (int i = 0; i < kLines; ++i) {
        vqString number;
        number << i;
        // Several pieces per line, so that writers interleave inside a line if they can.
        app.conversation << StreamClear << "writer " << vqString(std::to_string(t).c_str())
                         << " line " << number << "\n" << StreamFlush;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::map<int, int> nextLine;  // per writer: the number its next line must carry
  for (const RecordingWindows::Call& call : windows.CallsOf(Kind::kConversation)) {
    int writer = -1;
    int line = -1;
    ASSERT_EQ(sscanf(call.text.c_str(), "writer %d line %d\n", &writer, &line), 2) << call.text;
    // sscanf accepts text after the last number and does not insist on the newline, so the line is
    // rebuilt and compared whole to catch pieces mixed in from another writer.
    ASSERT_EQ(call.text, "writer " + std::to_string(writer) + " line " + std::to_string(line) + "\n");
    EXPECT_EQ(call.colour, (Rgb{static_cast<uint8_t>(60 * writer), 0, 0})) << call.text;
    // A writer's entry starts at 0 on first use and goes up with each line, so a lost, repeated or
    // swapped line breaks the match.
    EXPECT_EQ(line, nextLine[writer]++) << "lines of one writer keep their order";
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextLine[t], kLines) << t;
}

TEST(ConversationStreamTest, TwoProgramStatesKeepTheirLinesApart) {
  RecordingWindows hostWindows;
  RecordingWindows clientWindows;
  AppGlobals host;
  AppGlobals client;
  host.windows = &hostWindows;
  client.windows = &clientWindows;
  std::thread hostThread([&] {
    for (int i = 0; i < 200; ++i) host.conversation << StreamClear << "host\n" << StreamFlush;
  });
  std::thread clientThread([&] {
    for (int i = 0; i < 200; ++i) {
      client.conversation << StreamClear << "client\n" << StreamFlush;
    }
  });
  // The test's own thread writes to both: a line composed for one never reaches the other.
  host.conversation << StreamClear << "host\n";
  client.conversation << StreamClear << "client\n";
  // Both lines are composed before either is flushed. If the thread had a single line for both
  // states, the host would receive "client\n" here.
  host.conversation << StreamFlush;
  client.conversation << StreamFlush;
  hostThread.join();
  clientThread.join();
  // 200 lines from the state's own thread and one from the test's thread make 201.
  EXPECT_EQ(hostWindows.Texts(Kind::kConversation), std::vector<std::string>(201, "host\n"));
  EXPECT_EQ(clientWindows.Texts(Kind::kConversation), std::vector<std::string>(201, "client\n"));
}

TEST(ConversationStreamTest, ANewStreamNeverInheritsALineOfOneThatWasDestroyed) {
  RecordingWindows windows;
  {
    AppGlobals first;
    // The line is left unflushed on the same thread that uses the second state, so text kept by
    // thread and address alone could turn up there.
    first.conversation << StreamClear << "left behind";
  }
  AppGlobals second;  // may well take the same address
  second.windows = &windows;
  EXPECT_STREQ(second.conversation.Line().c_str(), "");
  second.conversation << StreamFlush;
  EXPECT_TRUE(windows.CallsOf(Kind::kConversation).empty());
}

}  // namespace

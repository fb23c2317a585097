/*
 * Checks the guarded members of AppGlobals: a value that SetShared replaces while CopyShared reads
 * it on another thread comes back whole, a text may be set from its own storage, and a copy taken
 * out is independent of the member. The threaded test goes through those two calls alone, while
 * the single-threaded ones also read members directly. The last test reads the values a new
 * AppGlobals has before start-up fills in any defaults.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/app_globals.h"

namespace {

TEST(SharedStateTest, CopiesAreWholeWhileAnotherThreadReplacesTheText) {
  AppGlobals app;
  // Two values of different lengths and letters: a copy torn between them would mix them.
  const std::string shortKey(9, 'a');
  const std::string longKey(300, 'b');
  app.SetShared(app.sessionKey, shortKey.c_str());
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      app.SetShared(app.sessionKey, (i % 2 == 0 ? longKey : shortKey).c_str());
      app.SetShared(app.remoteTextColour, i % 2 == 0 ? Rgb{1, 1, 1} : Rgb{2, 2, 2});
    }
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string seen = app.CopyShared(app.sessionKey).c_str();
    if (seen != shortKey && seen != longKey) ++torn;
    const Rgb colour = app.CopyShared(app.remoteTextColour);
    // The writer stores equal components, 1,1,1 or 2,2,2, so unequal ones mean two writes were
    // mixed. The colour a new AppGlobals starts with must have equal components too, since this
    // may run before the first store.
    if (colour.red != colour.green || colour.green != colour.blue) ++torn;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}

TEST(SharedStateTest, ATextMaySetItselfOrAPieceOfItself) {
  AppGlobals app;
  app.SetShared(app.screenName, "alice and bob");
  app.SetShared(app.screenName, app.screenName);
  EXPECT_STREQ(app.screenName.c_str(), "alice and bob");
  // Offset 10 skips "alice and " and points into the very text being replaced.
  app.SetShared(app.screenName, app.screenName.TextAt(10));
  EXPECT_STREQ(app.screenName.c_str(), "bob");
  app.SetShared(app.screenName, static_cast<const char*>(nullptr));
  EXPECT_STREQ(app.screenName.c_str(), "");
}

TEST(SharedStateTest, ListsAndBuffersPassAsWholeCopies) {
  AppGlobals app;
  app.SetShared(app.uploadList, std::vector<vqString>{vqString("/a"), vqString("/b")});
  std::vector<vqString> copy = app.CopyShared(app.uploadList);
  copy.emplace_back("/c");
  ASSERT_EQ(app.uploadList.size(), 2u);
  EXPECT_STREQ(app.uploadList[1].c_str(), "/b");
  const uint8_t sealed[3] = {7, 8, 9};
  app.SetShared(app.roomPassword, vqByteBuffer(sealed, 3));
  vqByteBuffer password = app.CopyShared(app.roomPassword);
  ASSERT_EQ(password.Length(), 3u);
  EXPECT_EQ(password.Data()[2], 9);
}

TEST(SharedStateTest, ConstructionGivesTheFixedShapesBeforeAnyDefaults) {
  AppGlobals app;
  EXPECT_EQ(app.roomPacket[0], 1);
  EXPECT_EQ(app.roomPacket[1], 0);
  EXPECT_EQ(app.roomPacket[2], 110);
  EXPECT_EQ(app.roomPacket[kRoomPacketSize - 1], 0);
  EXPECT_EQ(app.fileCipher.mode, 3);
  EXPECT_EQ(app.statusLock.waitLimit.load(), 255);
  EXPECT_EQ(app.transferStatusWaitLimit.load(), 255);
  EXPECT_EQ(app.chatPort.load(), 0);
  EXPECT_TRUE(app.sessionKey.IsEmpty());
}

}  // namespace

// Addresses whose callers were let go before they proved the key are held back for a while that
// grows with repeats, up to a cap; a proof of the key, or a quiet cap, forgives them.
#include "sessions/chat/held_back_addresses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64_t kFirstMs = 1000;
constexpr int64_t kCapMs = 8000;

TEST(HeldBackAddressesTest, EachRepeatHoldsTheAddressBackLongerUpToTheCap) {
  HeldBackAddresses held;
  // The first let-go costs nothing: a partner who mistyped the key tries again at once.
  held.NoteLetGo("a", 0, kFirstMs, kCapMs);
  EXPECT_FALSE(held.IsHeldBack("a", 0));
  // Then 1 s, 2 s, 4 s, 8 s, and 8 s from there on, each from its let-go.
  const int64_t holds[] = {1000, 2000, 4000, 8000, 8000};
  int64_t now = 10;
  for (int64_t holdMs : holds) {
    held.NoteLetGo("a", now, kFirstMs, kCapMs);
    EXPECT_TRUE(held.IsHeldBack("a", now + holdMs - 1)) << holdMs;
    EXPECT_FALSE(held.IsHeldBack("a", now + holdMs)) << holdMs;
    now += 10;
  }
  // Other addresses are not touched.
  EXPECT_FALSE(held.IsHeldBack("b", now));
}

TEST(HeldBackAddressesTest, AProofOrAQuietCapForgivesTheAddress) {
  HeldBackAddresses held;
  held.NoteLetGo("a", 0, kFirstMs, kCapMs);
  held.NoteLetGo("a", 1, kFirstMs, kCapMs);
  ASSERT_TRUE(held.IsHeldBack("a", 2));
  held.Forgive("a");
  EXPECT_FALSE(held.IsHeldBack("a", 2));
  // Forgiven: the next let-go is a first one again.
  held.NoteLetGo("a", 3, kFirstMs, kCapMs);
  EXPECT_FALSE(held.IsHeldBack("a", 3));

  held.NoteLetGo("b", 0, kFirstMs, kCapMs);
  held.NoteLetGo("b", 1, kFirstMs, kCapMs);
  ASSERT_TRUE(held.IsHeldBack("b", 2));
  // A let-go a cap after the last one is a first one again.
  held.NoteLetGo("b", 1 + kCapMs, kFirstMs, kCapMs);
  EXPECT_FALSE(held.IsHeldBack("b", 1 + kCapMs));
}

// A crowd from more addresses than are remembered cannot wash out the addresses held back: the
// records that hold least make room, the ones with a single free let-go first, the quietest of
// them first.
TEST(HeldBackAddressesTest, BeyondItsBoundTheRecordsThatHoldLeastAreForgotten) {
  HeldBackAddresses held;
  auto address = [](size_t i) {
    return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  };
  // Half held back for the whole cap, half with one free let-go, a millisecond apart.
  const size_t half = kMaxHeldBackAddresses / 2;
  for (size_t i = 0; i < kMaxHeldBackAddresses; ++i) {
    const int64_t now = static_cast<int64_t>(i);
    held.NoteLetGo(address(i), now, kCapMs, kCapMs);
    if (i < half) held.NoteLetGo(address(i), now, kCapMs, kCapMs);
  }
  const int64_t later = static_cast<int64_t>(kMaxHeldBackAddresses);
  // As many new addresses as are remembered, each let go twice.
  for (size_t i = 0; i < kMaxHeldBackAddresses; ++i) {
    const std::string stranger = "10.9." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    held.NoteLetGo(stranger, later, kCapMs, kCapMs);
    held.NoteLetGo(stranger, later, kCapMs, kCapMs);
  }
  // Every address held back before stays held back.
  for (size_t i = 0; i < half; ++i) EXPECT_TRUE(held.IsHeldBack(address(i), later)) << i;
  // The records of a single let-go made room, and half of the newcomers are held back too.
  size_t newcomersHeld = 0;
  for (size_t i = 0; i < kMaxHeldBackAddresses; ++i) {
    const std::string stranger = "10.9." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    newcomersHeld += held.IsHeldBack(stranger, later) ? 1 : 0;
  }
  EXPECT_EQ(newcomersHeld, kMaxHeldBackAddresses - half);
}

}  // namespace

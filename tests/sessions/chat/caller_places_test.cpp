// The chat server's decisions about callers that have not proven the key: who gets a place, who
// gives one up when every place is taken, and whose block is worked on next.
#include "sessions/chat/caller_places.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int64_t kDeadlineMs = 5000;
constexpr int64_t kHoldFirstMs = 1000;
constexpr int64_t kHoldCapMs = 30000;

// A server's places and hold-back records, and the callers it admitted.
struct Door {
  explicit Door(size_t capacity, uint64_t seed = 1) : places(capacity, seed) {}

  // Admits a newcomer from `key` at `now` with `graceMs` for its first block; the id of the
  // caller whose place it took in `*letGo`.
  CallerPlaces::Admission Admit(uint64_t id, const std::string& key, int64_t now,
                                int64_t graceMs = 100, uint64_t* letGo = nullptr) {
    uint64_t gone = 0;
    const CallerPlaces::Admission admission =
        places.Admit(id, key, now, graceMs, now + kDeadlineMs, heldBack, &gone);
    if (letGo != nullptr) *letGo = gone;
    return admission;
  }
  // `id`'s block came and was answered at `now`: it awaits the next within `graceMs`.
  void Step(uint64_t id, int64_t now, int64_t graceMs = 250) {
    places.BlockCame(id);
    ASSERT_EQ(places.TakeWork(), id);
    places.Answered(id, now, graceMs);
  }
  void Misconduct(uint64_t id, int64_t now) {
    places.Leave(id, CallerLeaves::kMisconduct, now, heldBack, kHoldFirstMs, kHoldCapMs);
  }

  CallerPlaces places;
  HeldBackAddresses heldBack;
};

TEST(CallerPlacesTest, AFreePlaceIsNeverRefusedAndAFullDoorTakesOnlyAStalledCallersPlace) {
  Door door(3);
  // Held back, yet a place is free.
  door.heldBack.NoteLetGo("crowd", 0, kHoldFirstMs, kHoldCapMs);
  door.heldBack.NoteLetGo("crowd", 0, kHoldFirstMs, kHoldCapMs);
  ASSERT_TRUE(door.heldBack.IsHeldBack("crowd", 10));
  EXPECT_EQ(door.Admit(1, "crowd", 0), CallerPlaces::Admission::kAdmitted);
  EXPECT_EQ(door.Admit(2, "b", 300), CallerPlaces::Admission::kAdmitted);
  EXPECT_EQ(door.Admit(3, "c", 300), CallerPlaces::Admission::kAdmitted);

  // Every place taken, nobody past the grace of its first block: the newcomer waits, until the
  // first caller stalls at the earliest.
  uint64_t letGo = 99;
  EXPECT_EQ(door.Admit(4, "d", 99, 100, &letGo), CallerPlaces::Admission::kWait);
  EXPECT_EQ(letGo, 0u);
  EXPECT_EQ(door.places.NextStallMs(), 100);
  // From a held-back address it goes at once, also once callers have stalled.
  EXPECT_EQ(door.Admit(4, "crowd", 500), CallerPlaces::Admission::kHeldBack);
  EXPECT_EQ(door.places.Count(), 3u);
  // The first caller stalled past its grace (two doublings, the others one): the newcomer takes
  // its place.
  EXPECT_EQ(door.Admit(5, "d", 500, 100, &letGo), CallerPlaces::Admission::kAdmitted);
  EXPECT_EQ(letGo, 1u);
  EXPECT_FALSE(door.places.Holds(1));
  EXPECT_TRUE(door.places.Holds(5));
  EXPECT_EQ(door.places.PlacesOf("crowd"), 0u);
}

// A caller whose block is due within its grace, whose block has come and waits for work, or whose
// block is being worked on never gives its place; of those stalled, the most stalled goes first.
TEST(CallerPlacesTest, OnlyACallerStalledPastItsGraceGoesTheMostStalledFirst) {
  Door door(4);
  for (uint64_t id = 1; id <= 4; ++id) {
    ASSERT_EQ(door.Admit(id, "k", 0), CallerPlaces::Admission::kAdmitted);
  }
  // 1: answered at 1,000 with a long grace (a slow link): still due. 4: answered at 100, stalled
  // since 350. 3: being worked on. 2: its block came, no work yet.
  door.Step(1, 1000, 2000);
  door.Step(4, 100);
  door.places.BlockCame(3);
  ASSERT_EQ(door.places.TakeWork(), 3u);
  door.places.BlockCame(2);
  uint64_t letGo = 0;
  EXPECT_EQ(door.Admit(5, "new", 1500, 100, &letGo), CallerPlaces::Admission::kAdmitted);
  EXPECT_EQ(letGo, 4u);
  // Now nobody is stalled: the next newcomer waits.
  EXPECT_EQ(door.Admit(6, "new", 1500, 100, &letGo), CallerPlaces::Admission::kWait);

  // Among stalled callers: doublings of the grace first, then the address holding most, then at
  // random.
  Door ranked(4);
  ranked.Admit(1, "lone", 0, 100);   // stalled 1,000 of a 100 grace: 3 doublings
  ranked.Admit(2, "pair", 600, 100);  // 400 of 100: 2 doublings, its address holds two
  ranked.Admit(3, "pair", 600, 100);
  ranked.Admit(4, "other", 700, 100);  // 300 of 100: 1 doubling
  std::vector<uint64_t> order;
  for (uint64_t id = 10; id < 14; ++id) {
    ASSERT_EQ(ranked.Admit(id, "new", 1000, 10000, &letGo), CallerPlaces::Admission::kAdmitted);
    order.push_back(letGo);
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], 1u);
  EXPECT_EQ(std::set<uint64_t>(order.begin() + 1, order.begin() + 3), (std::set<uint64_t>{2, 3}));
  EXPECT_EQ(order[3], 4u);
}

TEST(CallerPlacesTest, AmongEqualsTheOneToGoIsDrawnAtRandom) {
  std::set<uint64_t> chosen;
  for (uint64_t seed = 1; seed <= 32; ++seed) {
    Door door(4, seed);
    for (uint64_t id = 1; id <= 4; ++id) door.Admit(id, "k" + std::to_string(id), 0);
    uint64_t letGo = 0;
    ASSERT_EQ(door.Admit(5, "new", 150, 100, &letGo), CallerPlaces::Admission::kAdmitted);
    chosen.insert(letGo);
  }
  EXPECT_EQ(chosen, (std::set<uint64_t>{1, 2, 3, 4}));
}

TEST(CallerPlacesTest, WorkGoesToTheCallerFurthestAlongThenToTheFirstWhoseBlockCame) {
  Door door(8);
  for (uint64_t id = 1; id <= 4; ++id) door.Admit(id, "crowd", 0);
  door.Admit(9, "partner", 1);
  // The partner is two blocks along; the crowd's start frames come before its third block.
  door.Step(9, 2);
  door.Step(9, 3);
  for (uint64_t id = 1; id <= 4; ++id) door.places.BlockCame(id);
  door.places.BlockCame(9);
  EXPECT_EQ(door.places.TakeWork(), 9u);
  std::vector<uint64_t> rest;
  while (uint64_t id = door.places.TakeWork()) rest.push_back(id);
  EXPECT_EQ(rest, (std::vector<uint64_t>{1, 2, 3, 4}));
}

// Only what a caller did itself counts against its address, and only a caller awaiting its block
// is past its key-proof deadline.
TEST(CallerPlacesTest, OnlyMisconductCountsAgainstAnAddressAndOnlyAwaitingCallersExpire) {
  Door door(8);
  for (uint64_t id = 1; id <= 4; ++id) door.Admit(id, "a", 0);
  door.places.Leave(1, CallerLeaves::kNoRoom, 10, door.heldBack, kHoldFirstMs, kHoldCapMs);
  door.places.Leave(2, CallerLeaves::kServed, 10, door.heldBack, kHoldFirstMs, kHoldCapMs);
  door.Misconduct(3, 10);
  EXPECT_FALSE(door.heldBack.IsHeldBack("a", 11));  // one let-go is free
  door.Misconduct(4, 11);
  EXPECT_TRUE(door.heldBack.IsHeldBack("a", 12));
  EXPECT_EQ(door.places.Count(), 0u);

  door.Admit(5, "b", 100);
  door.Admit(6, "b", 200);
  door.places.BlockCame(6);
  EXPECT_EQ(door.places.NextDeadlineMs(), 100 + kDeadlineMs);
  EXPECT_TRUE(door.places.Expired(100 + kDeadlineMs - 1).empty());
  // 6's block came in time: it gets its work and expires only once it awaits again.
  EXPECT_EQ(door.places.Expired(300 + kDeadlineMs), (std::vector<uint64_t>{5}));
  door.Misconduct(5, 300 + kDeadlineMs);
  EXPECT_EQ(door.places.NextDeadlineMs(), -1);
  ASSERT_EQ(door.places.TakeWork(), 6u);
  door.places.Answered(6, 300 + kDeadlineMs, 250);
  EXPECT_EQ(door.places.Expired(300 + kDeadlineMs), (std::vector<uint64_t>{6}));
}

TEST(CallerPlacesTest, GraceIsALeastGraceAndTwoRoundTripsOfTheLongerMeasure) {
  EXPECT_EQ(CallerGraceMs(true, 0), kFirstBlockGraceMs);
  EXPECT_EQ(CallerGraceMs(false, -5), kBlockGraceMs);
  EXPECT_EQ(CallerGraceMs(false, 300), kBlockGraceMs + 600);
  // Behind a relay the kernel sees a short round trip; the caller's last answer shows the long.
  EXPECT_EQ(CallerGraceMs(false, 1, 300), kBlockGraceMs + 600);
  EXPECT_EQ(CallerGraceMs(true, 1000000), kFirstBlockGraceMs + 120000);
}

TEST(CallerPlacesTest, AnAddressIsAnIPv4AddressOrTheSlash64OfAnIPv6One) {
  struct Case {
    const char* address;
    const char* key;
  };
  const Case cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"2001:db8:0:1::5", "2001:db8:0:1::/64"},
      {"2001:0db8:0000:0001:ffff:1:2:3", "2001:db8:0:1::/64"},
      {"2001:db8:0:2::5", "2001:db8:0:2::/64"},
      {"::1", "0:0:0:0::/64"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"UNKNOWN", "UNKNOWN"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShareKey(c.address), c.key) << c.address;
}

}  // namespace

// How the chat server shares its places and caller threads out by address before callers prove
// the key: who gives way for a newcomer, whose thread a caller in line takes, and which address
// a free thread goes to.
#include "sessions/chat/caller_shares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Where = HeldCaller::Where;

// A caller from `key`, accepted as the `order`-th.
HeldCaller From(const std::string& key, uint64_t order, Where where = Where::kSilent) {
  HeldCaller caller;
  caller.key = key;
  caller.order = order;
  caller.where = where;
  if (where == Where::kOnThread) caller.slot = static_cast<int>(order);
  return caller;
}

HeldCaller OnThread(const std::string& key, uint64_t order, int64_t stalledMs = -1) {
  HeldCaller caller = From(key, order, Where::kOnThread);
  caller.stalledMs = stalledMs;
  return caller;
}

// A caller that may not go now: of the accept batch under way, or past its key proof.
HeldCaller Staying(HeldCaller caller) {
  caller.mayGo = false;
  return caller;
}

// `count` silent callers from `key`, accepted as first, first + 1, ...
std::vector<HeldCaller> Crowd(const std::string& key, int count, uint64_t first) {
  std::vector<HeldCaller> crowd;
  for (int i = 0; i < count; ++i) crowd.push_back(From(key, first + static_cast<uint64_t>(i)));
  return crowd;
}

std::vector<HeldCaller> Join(std::vector<HeldCaller> a, const std::vector<HeldCaller>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The order of the caller chosen, 0 for none.
uint64_t OrderOf(const HeldCaller* caller) { return caller != nullptr ? caller->order : 0; }

TEST(CallerSharesTest, ANewcomerTakesThePlaceOfTheAddressThatHoldsTheMost) {
  struct Case {
    const char* what;
    std::vector<HeldCaller> held;
    std::string newcomer;
    uint64_t gives;  // the order of the caller that gives its place, 0: none (the newcomer goes)
  };
  const std::vector<Case> cases = {
      {"from the crowd, not from the lone caller",
       Join({From("partner", 1)}, Crowd("crowd", 5, 10)), "other", 10},
      {"a newcomer of the crowd gives way within the crowd",
       Join({From("partner", 1)}, Crowd("crowd", 5, 10)), "crowd", 10},
      {"a tie: the newcomer's own address gives way", Join(Crowd("a", 2, 1), Crowd("b", 3, 10)),
       "a", 1},
      {"a tie between two others: the caller accepted first",
       Join(Crowd("a", 3, 7), Crowd("b", 3, 4)), "c", 4},
      {"within the address the caller accepted first, wherever it is",
       {From("a", 5), OnThread("a", 2), From("a", 9, Where::kInLine), From("b", 1)}, "c", 2},
      {"a caller that may not go keeps its place",
       {Staying(From("a", 1)), From("a", 2), From("b", 3)}, "c", 2},
      {"never from an address that holds fewer places than the newcomer's would",
       Join(Crowd("a", 2, 1), {Staying(From("b", 5)), Staying(From("b", 6))}), "b", 0},
      {"a lone caller gives way to a newcomer of its own address", {From("partner", 1)}, "partner",
       1},
      {"nobody may go", {Staying(From("a", 1))}, "b", 0},
  };
  for (const Case& c : cases) {
    const CallerShares shares(c.held);
    EXPECT_EQ(OrderOf(shares.PlaceFor(c.newcomer)), c.gives) << c.what;
  }
}

TEST(CallerSharesTest, ACallerInLineTakesAThreadFromAnAddressThatHoldsMorePlaces) {
  struct Case {
    const char* what;
    std::vector<HeldCaller> held;
    std::string waiting;  // the address of the caller in line (listed in `held`)
    uint64_t gives;       // the order of the caller whose thread it takes, 0: none
  };
  const std::vector<Case> cases = {
      {"the partner takes the crowd's oldest thread",
       Join({From("partner", 50, Where::kInLine), OnThread("crowd", 3), OnThread("crowd", 2)},
            Crowd("crowd", 5, 10)),
       "partner", 2},
      {"the crowd never takes the thread of a lone caller, however long it waits",
       Join({OnThread("partner", 1, 5000), From("crowd", 50, Where::kInLine)},
            Crowd("crowd", 5, 10)),
       "crowd", 0},
      {"the address that holds the most gives first",
       Join(Join({From("partner", 50, Where::kInLine), OnThread("b", 1), OnThread("c", 2)},
                 Crowd("b", 2, 10)),
            Crowd("c", 5, 20)),
       "partner", 2},
      {"not from an address that holds as many",
       {OnThread("a", 1), From("a", 2, Where::kInLine), OnThread("b", 3), From("b", 4)}, "b", 0},
      {"within its own address, the thread of the caller that stalled longest",
       {OnThread("a", 1, 100), OnThread("a", 2, kStalledCallerMs + 50),
        OnThread("a", 3, kStalledCallerMs + 10), From("a", 4, Where::kInLine)},
       "a", 2},
      {"not within its own address before the caller stalled long enough",
       {OnThread("a", 1, kStalledCallerMs - 1), From("a", 4, Where::kInLine)}, "a", 0},
      {"never a caller that proved the key",
       Join({From("partner", 50, Where::kInLine), Staying(OnThread("crowd", 2))},
            Crowd("crowd", 5, 10)),
       "partner", 0},
  };
  for (const Case& c : cases) {
    const CallerShares shares(c.held);
    EXPECT_EQ(OrderOf(shares.ThreadFor(c.waiting)), c.gives) << c.what;
  }
}

TEST(CallerSharesTest, AFreeThreadGoesToTheAddressThatHoldsTheFewest) {
  // In line in this order: two of the crowd, one of b, the partner, another of b.
  const std::vector<HeldCaller> held = {
      OnThread("crowd", 1),
      OnThread("crowd", 2),
      From("crowd", 3),
      From("crowd", 4, Where::kInLine),
      From("crowd", 5, Where::kInLine),
      From("b", 6, Where::kInLine),
      From("partner", 7, Where::kInLine),
      From("b", 8, Where::kInLine),
      OnThread("c", 9),
      From("c", 10, Where::kInLine)};
  const CallerShares shares(held);
  std::vector<uint64_t> order;
  for (const HeldCaller* first : shares.LineOrder()) order.push_back(first->order);
  // No thread and one place, no thread and two, one thread, two threads; each address's first in
  // line.
  EXPECT_EQ(order, (std::vector<uint64_t>{7, 6, 10, 4}));
  EXPECT_EQ(shares.Places(), held.size());
  EXPECT_EQ(shares.PlacesOf("crowd"), 5u);
}

TEST(CallerSharesTest, AnAddressIsAnIPv4AddressOrTheSlash64OfAnIPv6One) {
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

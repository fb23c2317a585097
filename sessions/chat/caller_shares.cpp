#include "sessions/chat/caller_shares.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

#include "support/platform/socket_io.h"

std::string ShareKey(const char* address) {
  uint8_t ip[kIPv6AddressBytes];
  if (!ParseIPv6Address(address, ip)) return address != nullptr ? address : "";
  const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  char text[48];
  if (std::equal(mapped, mapped + 12, ip)) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip[12], ip[13], ip[14], ip[15]);
  } else {
    std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", (ip[0] << 8) | ip[1],
                  (ip[2] << 8) | ip[3], (ip[4] << 8) | ip[5], (ip[6] << 8) | ip[7]);
  }
  return text;
}

CallerShares::CallerShares(std::vector<HeldCaller> callers) : callers_(std::move(callers)) {
  for (const HeldCaller& caller : callers_) {
    ++places_[caller.key];
    if (caller.where == HeldCaller::Where::kOnThread) ++threads_[caller.key];
  }
}

size_t CallerShares::Count(const std::map<std::string, size_t>& counts, const std::string& key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

const HeldCaller* CallerShares::PlaceFor(const std::string& key) const {
  // The newcomer counts with its own address.
  auto placesOf = [&](const std::string& of) {
    return static_cast<int64_t>(PlacesOf(of) + (of == key ? 1 : 0));
  };
  // The lowest goes first: the address with the most places, on a tie the newcomer's own, then
  // the caller accepted first.
  auto rank = [&](const HeldCaller& caller) {
    return std::make_tuple(-placesOf(caller.key), caller.key == key ? 0 : 1, caller.order);
  };
  const HeldCaller* giver = nullptr;
  for (const HeldCaller& caller : callers_) {
    if (caller.mayGo && (giver == nullptr || rank(caller) < rank(*giver))) giver = &caller;
  }
  if (giver != nullptr && placesOf(giver->key) < placesOf(key)) return nullptr;
  return giver;
}

const HeldCaller* CallerShares::ThreadFor(const std::string& key) const {
  // From another address that holds more places, the most first, then the caller accepted first.
  auto rank = [&](const HeldCaller& caller) {
    return std::make_tuple(-static_cast<int64_t>(PlacesOf(caller.key)), caller.order);
  };
  const HeldCaller* other = nullptr;
  // From the same address, the caller that has kept its thread waiting longest.
  const HeldCaller* stalled = nullptr;
  for (const HeldCaller& caller : callers_) {
    if (caller.where != HeldCaller::Where::kOnThread || !caller.mayGo) continue;
    if (caller.key != key) {
      const bool holdsMore = PlacesOf(caller.key) > PlacesOf(key);
      if (holdsMore && (other == nullptr || rank(caller) < rank(*other))) other = &caller;
    } else if (caller.stalledMs >= kStalledCallerMs &&
               (stalled == nullptr || caller.stalledMs > stalled->stalledMs)) {
      stalled = &caller;
    }
  }
  return other != nullptr ? other : stalled;
}

std::vector<const HeldCaller*> CallerShares::LineOrder() const {
  std::vector<const HeldCaller*> firsts;
  for (const HeldCaller& caller : callers_) {
    if (caller.where != HeldCaller::Where::kInLine) continue;
    const bool seen = std::any_of(firsts.begin(), firsts.end(), [&](const HeldCaller* first) {
      return first->key == caller.key;
    });
    if (!seen) firsts.push_back(&caller);
  }
  // Stable: between addresses that hold as much, the line's order.
  std::stable_sort(firsts.begin(), firsts.end(), [&](const HeldCaller* a, const HeldCaller* b) {
    return std::make_pair(Count(threads_, a->key), PlacesOf(a->key)) <
           std::make_pair(Count(threads_, b->key), PlacesOf(b->key));
  });
  return firsts;
}

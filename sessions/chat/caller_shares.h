// CallerShares: what the callers of the chat server hold, address by address, before they prove
// the key, and who gives way when room runs short. The server takes a snapshot of its callers
// (in the lobby and on caller threads) at each decision and asks it.
//
// The chat server tells a partner from a stranger only by the key proof, which comes last; until
// then its places (callers held, wherever they are) and its caller threads are shared out by
// address, so that a crowd from other addresses cannot take them all:
//   1. A newcomer that finds every place taken takes the place of a caller from the address that
//      holds the most, the newcomer counted with its own; on a tie its own address gives way.
//      Never an address that holds fewer places than the newcomer's would.
//   2. A caller in line for a thread when none is free takes the thread of a caller from another
//      address that holds more places than its own. Failing that, within its own address, it
//      takes the thread of the caller that has kept its thread waiting longest, kStalledCallerMs
//      at least (callers from one address share what they hold as before: no address rule tells
//      them apart).
//   3. Within an address the caller accepted first gives way: it has the least time left.
//   4. A free thread goes to the address that holds the fewest threads, then the fewest places;
//      within an address, to the caller first in line.
// An address is an IPv4 address, or the /64 block of an IPv6 address (ShareKey).
//
// Thread safety: a snapshot belongs to the thread that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A caller on a thread that has kept it waiting this long for its next bytes, before proving the
// key, may give its thread to a caller in line from its own address. Between honest ends each
// step of the exchange takes milliseconds.
inline constexpr int64_t kStalledCallerMs = 250;

// The address `address` (a dotted IPv4 or an IPv6 text) counts for: an IPv4 address itself, the
// /64 block of an IPv6 one ("2001:db8:0:1::/64"; an IPv4 address mapped into IPv6 as that IPv4
// address); any other text as it is.
std::string ShareKey(const char* address);

// One caller held before it proved the key.
struct HeldCaller {
  enum class Where { kSilent, kInLine, kOnThread };

  std::string key;     // ShareKey of its address
  uint64_t order = 0;  // it was accepted as the order-th: lower has waited longer
  Where where = Where::kSilent;
  // It may be let go now: its bytes have had a chance to be read (it is not of the accept batch
  // under way) and, on a thread, it has not proven the key.
  bool mayGo = true;
  int64_t stalledMs = -1;  // on a thread: how long it has kept it waiting; -1 when it has not
  int slot = -1;           // on a thread: the thread's slot
};

class CallerShares {
 public:
  // The callers in line must be listed in their order in line.
  explicit CallerShares(std::vector<HeldCaller> callers);

  size_t Places() const { return callers_.size(); }
  size_t PlacesOf(const std::string& key) const { return Count(places_, key); }

  // The caller that gives its place to a newcomer from `key` (rules 1 and 3), or null when none
  // may: the newcomer is to go itself.
  const HeldCaller* PlaceFor(const std::string& key) const;
  // The caller whose thread goes to a caller in line from `key` (rules 2 and 3), or null.
  const HeldCaller* ThreadFor(const std::string& key) const;
  // The first caller in line of each address, in the order they are offered a thread (rule 4).
  std::vector<const HeldCaller*> LineOrder() const;

 private:
  static size_t Count(const std::map<std::string, size_t>& counts, const std::string& key);

  std::vector<HeldCaller> callers_;
  std::map<std::string, size_t> places_;   // by address
  std::map<std::string, size_t> threads_;  // by address
};

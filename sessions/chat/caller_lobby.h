// CallerLobby: the callers the chat server has accepted and not yet handed to a caller thread.
// A caller that has sent nothing yet is silent: the server waits on its connection and on the
// listening socket in one wait, so it holds no thread. A caller whose first bytes came is in line
// for a caller thread; the line keeps the order their bytes came in, and the server offers the
// threads address by address (CallerShares). Every caller leaves at its key-proof deadline (the
// time it has to prove it holds the key) if it is still here then.
//
// Thread safety: the server's run, then its hooks once the run has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/held_reports.h"
#include "support/text/vq_string.h"

struct WaitingCaller {
  int32_t handle = -1;  // the connection, owned by whoever holds this record
  vqString address;
  std::string shareKey;  // what its address counts for (ShareKey)
  int port = 0;
  uint64_t order = 0;  // accepted as the server's order-th caller: lower has waited longer
  uint64_t batch = 0;  // the server's accept batch it came in
  int64_t keyProofDeadlineMs = 0;  // MonotonicClockMs() times: the key proven by then, or let go
  int64_t deadlineMs = 0;          // the whole way in
  bool spoke = false;              // its first bytes came: it is (or was) in line for a thread
  // What happened to it so far ("Established SPPC connection" at its accept), told once it is
  // known whether it is told in full or only counted (UnprovenCallers).
  HeldReports held;
};

// What one wait found.
struct LobbyEvents {
  bool listenerReady = false;
  // Callers let go at their key-proof deadline, out of the lobby with their connections.
  std::vector<WaitingCaller> expired;
};

class CallerLobby {
 public:
  CallerLobby() = default;
  // CloseAll().
  ~CallerLobby();
  CallerLobby(const CallerLobby&) = delete;
  CallerLobby& operator=(const CallerLobby&) = delete;

  size_t Count() const { return silent_.size() + inLine_.size(); }
  bool AnyInLine() const { return !inLine_.empty(); }
  // The silent callers in the order they were accepted; the callers in line in their order.
  const std::vector<WaitingCaller>& Silent() const { return silent_; }
  const std::deque<WaitingCaller>& InLine() const { return inLine_; }
  // Takes `caller` (and its connection) in as silent.
  void Add(WaitingCaller caller);
  // The caller accepted as the `order`-th, out of the lobby with its connection; none when it is
  // not here.
  std::optional<WaitingCaller> Take(uint64_t order);

  // Waits until `listener` is readable, a silent caller's bytes come (it joins the line), a
  // key-proof deadline passes, or `wakeMs` milliseconds pass (negative: no such bound), and fills
  // `*events` (emptied first). False, with nothing in `*events`, when the calling worker is
  // cancelled or the wait itself failed.
  bool Wait(int listener, int wakeMs, LobbyEvents* events);

  // Closes every caller's connection; the lobby is empty afterwards.
  void CloseAll();

 private:
  std::vector<WaitingCaller> silent_;  // in the order they were accepted
  std::deque<WaitingCaller> inLine_;   // in the order their first bytes came
};

// CallerLobby: the callers the chat server has accepted and that have not sent a byte yet, each
// with the deadline of its first frame. The server waits on them and on its listening socket in
// one wait, so a caller that sends nothing holds no caller thread: it is let go at its deadline.
//
// Thread safety: the server's run, then its hooks once the run has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/text/vq_string.h"

// Callers accepted that have not sent a byte yet wait in the lobby, up to this many.
inline constexpr size_t kMaxWaitingCallers = 64;

struct WaitingCaller {
  int32_t handle = -1;  // the connection, owned by whoever holds this record
  vqString address;
  int port = 0;
  int64_t firstFrameDeadlineMs = 0;  // MonotonicClockMs() times
  int64_t deadlineMs = 0;            // the whole way in
};

// What one wait found; each caller named here has left the lobby with its connection.
struct LobbyEvents {
  bool listenerReady = false;
  std::vector<WaitingCaller> spoke;    // bytes (or a hang-up) came
  std::vector<WaitingCaller> expired;  // nothing came by the first frame's deadline
};

class CallerLobby {
 public:
  CallerLobby() = default;
  // CloseAll().
  ~CallerLobby();
  CallerLobby(const CallerLobby&) = delete;
  CallerLobby& operator=(const CallerLobby&) = delete;

  bool IsFull() const { return waiting_.size() >= kMaxWaitingCallers; }
  size_t Count() const { return waiting_.size(); }
  // Takes `caller` (and its connection) in. REQUIRES: !IsFull().
  void Add(WaitingCaller caller);

  // Waits until `listener` is readable, a waiting caller's bytes come, or the earliest first-frame
  // deadline passes, and fills `*events` (emptied first). False, with nothing in `*events`, when
  // the calling worker is cancelled or the wait itself failed.
  bool Wait(int listener, LobbyEvents* events);

  // Closes every waiting caller's connection; the lobby is empty afterwards.
  void CloseAll();

 private:
  std::vector<WaitingCaller> waiting_;
};

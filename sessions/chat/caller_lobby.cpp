#include "sessions/chat/caller_lobby.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "support/net/socket.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

CallerLobby::~CallerLobby() { CloseAll(); }

void CallerLobby::Add(WaitingCaller caller) { waiting_.push_back(std::move(caller)); }

bool CallerLobby::Wait(int listener, LobbyEvents* events) {
  *events = LobbyEvents{};
  // The listener first, then each waiting caller.
  std::vector<int> fds;
  fds.reserve(waiting_.size() + 1);
  fds.push_back(listener);
  int64_t earliest = -1;
  for (const WaitingCaller& caller : waiting_) {
    fds.push_back(caller.handle);
    if (earliest < 0 || caller.firstFrameDeadlineMs < earliest) {
      earliest = caller.firstFrameDeadlineMs;
    }
  }
  const int timeoutMs =
      earliest < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, earliest - MonotonicClockMs()));
  const std::unique_ptr<bool[]> readable(new bool[fds.size()]());
  const SocketWaitResult result = SocketWaitAnyReadable(fds.data(), readable.get(), fds.size(),
                                                        timeoutMs, CurrentThreadWakeFd());
  if (result == SocketWaitResult::kCancelled || result == SocketWaitResult::kFailed) return false;

  events->listenerReady = readable[0];
  const int64_t now = MonotonicClockMs();
  std::vector<WaitingCaller> still;
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (readable[i + 1]) {
      events->spoke.push_back(std::move(waiting_[i]));
    } else if (waiting_[i].firstFrameDeadlineMs <= now) {
      events->expired.push_back(std::move(waiting_[i]));
    } else {
      still.push_back(std::move(waiting_[i]));
    }
  }
  waiting_ = std::move(still);
  return true;
}

void CallerLobby::CloseAll() {
  for (WaitingCaller& caller : waiting_) vqSocket::CloseHandleRef(caller.handle);
  waiting_.clear();
}

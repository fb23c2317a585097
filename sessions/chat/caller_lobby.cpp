#include "sessions/chat/caller_lobby.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "support/net/socket.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

CallerLobby::~CallerLobby() { CloseAll(); }

void CallerLobby::Add(WaitingCaller caller) { silent_.push_back(std::move(caller)); }

std::optional<WaitingCaller> CallerLobby::Take(uint64_t order) {
  auto hasOrder = [order](const WaitingCaller& caller) { return caller.order == order; };
  std::optional<WaitingCaller> taken;
  if (auto it = std::find_if(silent_.begin(), silent_.end(), hasOrder); it != silent_.end()) {
    taken = std::move(*it);
    silent_.erase(it);
  } else if (auto in = std::find_if(inLine_.begin(), inLine_.end(), hasOrder);
             in != inLine_.end()) {
    taken = std::move(*in);
    inLine_.erase(in);
  }
  return taken;
}

bool CallerLobby::Wait(int listener, int wakeMs, LobbyEvents* events) {
  *events = LobbyEvents{};
  // The listener first, then each silent caller.
  std::vector<int> fds;
  fds.reserve(silent_.size() + 1);
  fds.push_back(listener);
  int64_t earliest = -1;
  for (const WaitingCaller& caller : silent_) {
    fds.push_back(caller.handle);
    if (earliest < 0 || caller.keyProofDeadlineMs < earliest) earliest = caller.keyProofDeadlineMs;
  }
  for (const WaitingCaller& caller : inLine_) {
    if (earliest < 0 || caller.keyProofDeadlineMs < earliest) earliest = caller.keyProofDeadlineMs;
  }
  int timeoutMs =
      earliest < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, earliest - MonotonicClockMs()));
  if (wakeMs >= 0 && (timeoutMs < 0 || wakeMs < timeoutMs)) timeoutMs = wakeMs;
  const std::unique_ptr<bool[]> readable(new bool[fds.size()]());
  const SocketWaitResult result = SocketWaitAnyReadable(fds.data(), readable.get(), fds.size(),
                                                        timeoutMs, CurrentThreadWakeFd());
  if (result == SocketWaitResult::kCancelled || result == SocketWaitResult::kFailed) return false;

  events->listenerReady = readable[0];
  const int64_t now = MonotonicClockMs();
  std::vector<WaitingCaller> still;
  for (size_t i = 0; i < silent_.size(); ++i) {
    if (readable[i + 1]) {
      silent_[i].spoke = true;
      inLine_.push_back(std::move(silent_[i]));
    } else if (silent_[i].keyProofDeadlineMs <= now) {
      events->expired.push_back(std::move(silent_[i]));
    } else {
      still.push_back(std::move(silent_[i]));
    }
  }
  silent_ = std::move(still);
  std::deque<WaitingCaller> line;
  for (WaitingCaller& caller : inLine_) {
    if (caller.keyProofDeadlineMs <= now) {
      events->expired.push_back(std::move(caller));
    } else {
      line.push_back(std::move(caller));
    }
  }
  inLine_ = std::move(line);
  return true;
}

void CallerLobby::CloseAll() {
  for (WaitingCaller& caller : silent_) vqSocket::CloseHandleOrderly(caller.handle);
  for (WaitingCaller& caller : inLine_) vqSocket::CloseHandleOrderly(caller.handle);
  silent_.clear();
  inLine_.clear();
}

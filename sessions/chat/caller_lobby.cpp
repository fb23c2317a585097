#include "sessions/chat/caller_lobby.h"

#include <cstring>
#include <utility>

#include "support/net/block_header.h"
#include "support/net/socket.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

namespace {

// The tokens of the listener and the notice; a caller's token is its id, which starts at 1.
constexpr uint64_t kListenerToken = 0;
constexpr uint64_t kNoticeToken = ~uint64_t{0};
// Ready sockets taken from one wait at most: the rest are reported at the next.
constexpr size_t kReadyAtOnce = 256;

}  // namespace

CallerLobby::~CallerLobby() { CloseAll(); }

bool CallerLobby::Open(int listener, int notice) {
  // A run before this one may have left both watched (the notice lives as long as the server).
  watch_.Remove(notice);
  if (listener >= 0) watch_.Remove(listener);
  listener_ = listener;
  listenerWatched_ = false;
  if (!watch_.Ok() || !watch_.Add(notice, kNoticeToken)) return false;
  WatchListener(true);
  return listenerWatched_;
}

void CallerLobby::WatchListener(bool on) {
  if (on == listenerWatched_ || listener_ < 0) return;
  if (on) {
    listenerWatched_ = watch_.Add(listener_, kListenerToken);
  } else {
    watch_.Remove(listener_);
    listenerWatched_ = false;
  }
}

void CallerLobby::Add(std::unique_ptr<LobbyCaller> caller) {
  LobbyCaller& added = *caller;
  callers_[added.id] = std::move(caller);
  added.lowWater = 0;
  Watch(added, static_cast<uint32_t>(kBlockHeaderSize));
}

void CallerLobby::Watch(LobbyCaller& caller, uint32_t lowWater) {
  const bool watched = caller.lowWater != 0;
  caller.lowWater = lowWater;
  const bool set = SocketSetReceiveLowWater(caller.handle, static_cast<int>(lowWater));
  // The block may be here already: a watch reports it at the next wait.
  if (set && (watched || watch_.Add(caller.handle, caller.id))) return;
  if (!watched) caller.lowWater = 1;  // set, maybe: Unwatch puts it back
  Unwatch(caller);
  cameOutsideWait_.push_back(caller.id);
}

std::unique_ptr<LobbyCaller> CallerLobby::Take(uint64_t id) {
  const auto found = callers_.find(id);
  if (found == callers_.end()) return nullptr;
  std::unique_ptr<LobbyCaller> caller = std::move(found->second);
  callers_.erase(found);
  Unwatch(*caller);
  return caller;
}

void CallerLobby::Unwatch(LobbyCaller& caller) {
  if (caller.lowWater == 0) return;
  watch_.Remove(caller.handle);
  // The thread that reads it next takes what has come, a byte at a time if need be.
  (void)SocketSetReceiveLowWater(caller.handle, 1);
  caller.lowWater = 0;
}

LobbyCaller* CallerLobby::Find(uint64_t id) {
  const auto found = callers_.find(id);
  return found == callers_.end() ? nullptr : found->second.get();
}

void CallerLobby::CountAsCome(uint64_t id) {
  LobbyCaller* caller = Find(id);
  if (caller == nullptr) return;
  Unwatch(*caller);
  caller->blockCameMs = MonotonicClockMs();
}

bool CallerLobby::BlockHasCome(LobbyCaller& caller) {
  const uint32_t cap = caller.exchange ? caller.exchange->NextDataCap() : 0;
  if (cap == 0 || caller.lowWater > kBlockHeaderSize) return true;
  BlockHeader header;
  const long peeked =
      SocketReceiveSome(caller.handle, &header, kBlockHeaderSize, kSocketFlagPeek);
  // An end of stream, an error or a header cut short: the step tells.
  if (peeked != static_cast<long>(kBlockHeaderSize)) return true;
  const uint32_t length = header.length.Get();
  // A header the step refuses unread (another check word, no data, too much) has come whole.
  if (header.checkWord != kBlockCheckWord || length == 0 || length > cap) return true;
  const uint32_t whole = static_cast<uint32_t>(kBlockHeaderSize) + length;
  if (SocketQueuedBytes(caller.handle) >= static_cast<long>(whole)) return true;
  // A watch the system refused reports it come at the next wait (cameOutsideWait_).
  Watch(caller, whole);
  return false;
}

bool CallerLobby::Wait(int wakeMs, LobbyEvents* events) {
  *events = LobbyEvents{};
  std::vector<uint64_t> ready;
  const int timeoutMs = cameOutsideWait_.empty() ? wakeMs : 0;
  const SocketWaitResult result =
      watch_.Wait(&ready, kReadyAtOnce, timeoutMs, CurrentThreadWakeFd());
  if (result == SocketWaitResult::kCancelled || result == SocketWaitResult::kFailed) return false;
  const int64_t now = MonotonicClockMs();
  for (uint64_t id : cameOutsideWait_) {
    if (LobbyCaller* caller = Find(id)) caller->blockCameMs = now;
  }
  events->blocksCame = std::move(cameOutsideWait_);
  cameOutsideWait_.clear();
  for (uint64_t token : ready) {
    if (token == kListenerToken) {
      events->listenerReady = true;
      continue;
    }
    if (token == kNoticeToken) {
      events->noticeReady = true;
      continue;
    }
    LobbyCaller* caller = Find(token);
    if (caller == nullptr || caller->lowWater == 0 || !BlockHasCome(*caller)) continue;
    Unwatch(*caller);
    caller->blockCameMs = now;
    events->blocksCame.push_back(token);
  }
  return true;
}

void CallerLobby::CloseAll() {
  for (auto& [id, caller] : callers_) {
    Unwatch(*caller);
    vqSocket::CloseHandleOrderly(caller->handle);
  }
  callers_.clear();
  cameOutsideWait_.clear();
}

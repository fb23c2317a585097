// SocketWatch: a set of descriptors watched for readability in one wait, however many there are
// (epoll): the chat server holds thousands of callers, and a wait that listed them all each time
// would cost as much as they are many.
//
// Readiness is level-triggered: a descriptor that stays readable is reported at every wait until
// it is read or removed. A socket's low-water mark (SocketSetReceiveLowWater) decides how many
// bytes make it readable; an end of stream or an error always does.
//
// Thread safety: one thread at a time. A descriptor must be removed before it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/platform/socket_io.h"

struct epoll_event;

class SocketWatch {
 public:
  // Opens the set (close-on-exec); Ok() tells whether the system gave one.
  SocketWatch();
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  bool Ok() const { return set_ >= 0; }
  // Watches `fd`, reported as `token`. False when the system refused (or it is watched already).
  bool Add(int fd, uint64_t token);
  // Stops watching `fd` (nothing when it was not watched).
  void Remove(int fd);

  // Waits until a watched descriptor is readable, `timeoutMs` pass (negative: no limit), or
  // `wakeFd` (when >= 0) becomes readable, and puts the tokens of at most `most` readable
  // descriptors into `*ready` (emptied first). Results as SocketWait's: kReady with the tokens
  // (maybe none when only the time ran out: kTimedOut), kCancelled, kFailed.
  SocketWaitResult Wait(std::vector<uint64_t>* ready, size_t most, int timeoutMs, int wakeFd);

 private:
  int set_ = -1;
  std::vector<epoll_event> events_;  // what a wait reads from the set, kept between waits
};

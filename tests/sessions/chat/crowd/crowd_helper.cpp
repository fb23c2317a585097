/*
 * Measures whether a real partner still gets its chat session while a crowd of strangers occupies
 * the host's port. ExpectPartnerServedAmong first times the partner alone, then starts the
 * strangers, waits until they are in place, and gives TryPartner that time plus an allowance as
 * the bound for each further try. The strangers work in threads of their own, which share counters
 * and a locked list of open handles with the thread that owns them. A relay can stand between
 * partner and host to delay the bytes both ways; the strangers always go to the host directly.
 */
#include "crowd_helper.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <deque>
#include <memory>

#include "sessions/chat/session_end.h"
#include "tests/common/cscr_reference.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scripted_peer.h"
#include "support/platform/descriptor_limit.h"
#include "tests/common/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends all of `length` bytes; false when the peer has gone.
bool SendAll(int handle, const uint8_t* data, size_t length) {
  // The system may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
  // write to a closed connection into an error; otherwise the signal would end the whole test
  // process.
  while (length > 0) {
    const ssize_t sent = ::send(handle, data, length, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// The first message of the exchange (FORMAT.md): a control frame 'W' without payload.
Bytes StartFrame() {
  RefFrame frame;
  frame.kind = RefKind('W', 'V');
  return frame.Encode();
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// What a crowd may add to the partner's time: a second. Under a sanitizer, whose key derivations
// take ten to fifty times as long, five, and a crowd that makes the host derive keys (start
// frames, paced steps) is a quarter as large: at full size its work alone would outrun two
// processors.
constexpr double kCrowdAllowanceSeconds = kSanitizedBuild ? 5.0 : 1.0;
constexpr int kWorkingCrowdDivisor = kSanitizedBuild ? 4 : 1;

// Text that is not a number reads as 0 and falls back to the default, as do negative values; "20"
// gives 20 tries.
int CrowdTries() {
  const char* wanted = std::getenv("QUORIN_CROWD_TRIES");
  if (wanted != nullptr && std::atoi(wanted) > 0) return std::atoi(wanted);
  return kSanitizedBuild ? 3 : 5;
}

// The last number runs from 1 to 254 before the third moves on: index 253 ends in 1.254, index 254
// in 2.1. The third number starts at 1, so none of these is the partner's own address. It would
// pass 255 with more than 64770 addresses.
std::vector<std::string> LoopbackAddresses(int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) {
    addresses.push_back("127.0." + std::to_string(1 + i / 254) + "." + std::to_string(1 + i % 254));
  }
  return addresses;
}

// ---- Strangers ----

Strangers::Strangers(int port, StrangerKind kind, int count, std::vector<std::string> sources,
                     bool once)
    : port_(port), kind_(kind), count_(count), sources_(std::move(sources)), once_(once) {
  // A paced stranger goes through a blocking exchange and needs a thread of its own. The other
  // kinds only wait, so one thread polls all their sockets, even for thousands.
  if (kind_ == StrangerKind::kPaced) {
    for (int i = 0; i < count_; ++i) {
      threads_.emplace_back([this, i] { RunPaced(static_cast<size_t>(i)); });
    }
  } else {
    threads_.emplace_back([this] { RunQuiet(); });
  }
}

Strangers::~Strangers() {
  // The flag is set before the handles are shut down, so a paced thread that adds its handle after
  // this loop sees the flag and shuts the handle itself. Shutting down wakes threads blocked on
  // their sockets, so the joins need not wait for a timeout. Each thread closes its own handle.
  stop_ = true;
  {
    std::lock_guard<std::mutex> hold(pacedLock_);
    for (int handle : pacedHandles_) ::shutdown(handle, SHUT_RDWR);
  }
  for (std::thread& thread : threads_) thread.join();
}

bool Strangers::WaitForAll() const {
  // A stranger that sends the start frame holds its place once the host has answered it.
  std::atomic<int> const& held = kind_ == StrangerKind::kStartFrame && !once_ ? answered_ : tried_;
  return WaitUntil([&] { return held.load() >= count_; }, 120000);
}

int Strangers::Connect(size_t i) {
  // Strangers are dealt out over the sources in turn: 1024 strangers on 64 addresses make 16 on
  // each. The list must not be empty.
  const int handle = ConnectFrom(sources_[i % sources_.size()].c_str(), port_);
  // Failed attempts count here too, while connections_ below counts only those that were made.
  ++tried_;
  if (handle < 0) return -1;
  if (kind_ == StrangerKind::kStartFrame) {
    const Bytes start = StartFrame();
    (void)SendAll(handle, start.data(), start.size());
  }
  ++connections_;
  return handle;
}

// Opens every connection first, then keeps polling: it throws away what the host sends and
// replaces a dropped connection at once, or leaves it closed in a burst.
void Strangers::RunQuiet() {
  std::vector<int> handles(static_cast<size_t>(count_), -1);
  std::vector<bool> heard(handles.size(), false);  // the host answered its first connection
  for (size_t i = 0; i < handles.size(); ++i) handles[i] = Connect(i);
  std::vector<pollfd> fds(handles.size());
  uint8_t sink[4096];
  while (!stop_) {
    for (size_t i = 0; i < handles.size(); ++i) fds[i] = pollfd{handles[i], POLLIN, 0};
    // The wait of 20 ms also bounds how long the destructor waits for this thread to notice the
    // stop flag.
    if (::poll(fds.data(), fds.size(), 20) < 0) continue;
    for (size_t i = 0; i < handles.size(); ++i) {
      // poll skips a handle of -1 and reports no events for it. Such a slot therefore goes on to a
      // new attempt in each pass, unless the crowd is a single burst.
      if (handles[i] >= 0 && fds[i].revents == 0) continue;
      if (handles[i] < 0 && once_) continue;
      // What the host sends (its certificate) is dropped; its close is the let-go.
      if (handles[i] >= 0 && ::recv(handles[i], sink, sizeof sink, MSG_DONTWAIT) > 0) {
        if (!heard[i]) ++answered_;
        heard[i] = true;
        continue;
      }
      if (handles[i] >= 0) ::close(handles[i]);
      handles[i] = once_ ? -1 : Connect(i);
    }
  }
  for (int handle : handles) {
    if (handle >= 0) ::close(handle);
  }
}

void Strangers::RunPaced(size_t i) {
  CscrScript script;
  script.key = "not the session key";
  script.name = "stranger";
  script.pauseBeforeSendMs = kPacedStepMs;
  while (!stop_) {
    const int handle = Connect(i);
    if (handle < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(pacedLock_);
      // Covers a handle opened while the destructor was already past its own shutdown loop; the
      // exchange below then fails instead of holding up the join.
      if (stop_) ::shutdown(handle, SHUT_RDWR);
      pacedHandles_.push_back(handle);
    }
    ScriptedPeer peer(handle, 10000);
    (void)peer.Connect(script);
    {
      std::lock_guard<std::mutex> hold(pacedLock_);
      // The handle leaves the list before it is closed. Otherwise the destructor could shut down
      // an unrelated connection that had been given the same number.
      pacedHandles_.erase(std::find(pacedHandles_.begin(), pacedHandles_.end(), handle));
    }
    ::close(handle);
  }
}

// ---- DelayRelay ----

DelayRelay::DelayRelay(int targetPort, int delayMs) : targetPort_(targetPort), delayMs_(delayMs) {
  // Port 0 means that listening failed; no thread is started then, and callers must check the
  // port.
  port_ = OpenLoopbackListener(listener_, 16);
  if (port_ != 0) acceptor_ = std::thread([this] { Accept(); });
}

DelayRelay::~DelayRelay() {
  stop_ = true;
  // The accepting thread adds to links_ without a lock, so it has to be finished before the list
  // is walked.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& link : links_) link.join();
}

void DelayRelay::Accept() {
  while (!stop_) {
    pollfd ready{listener_.Handle(), POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_.Handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int host = ConnectFrom("127.0.0.1", targetPort_);
    if (host < 0) {
      ::close(client);
      continue;
    }
    links_.emplace_back([this, client, host] { Forward(client, host); });
  }
}

// Each chunk read is stamped with the time it may leave and held in a queue for its direction. As
// the delay is constant, the front is always the next one due and the order of the bytes is kept.
void DelayRelay::Forward(int a, int b) {
  struct Chunk {
    Clock::time_point due;
    Bytes bytes;  // empty: the end of the stream
  };
  struct Direction {
    int from;
    int to;
    bool reading = true;
    bool ended = false;
    std::deque<Chunk> held;
  };
  Direction directions[2] = {{a, b, true, false, {}}, {b, a, true, false, {}}};
  const auto delay = std::chrono::milliseconds(delayMs_);
  uint8_t buffer[65536];
  bool broken = false;
  while (!stop_ && !broken && !(directions[0].ended && directions[1].ended)) {
    pollfd fds[2];
    int waitMs = 20;
    for (int d = 0; d < 2; ++d) {
      Direction& dir = directions[d];
      // Once a side has ended it is no longer polled; its end would be reported in every round and
      // turn the wait into a busy loop.
      fds[d] = pollfd{dir.reading ? dir.from : -1, POLLIN, 0};
      if (!dir.held.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            dir.held.front().due - Clock::now());
        // Wakes in time for the earliest chunk: 7 ms left gives a wait of 7, an overdue chunk 0,
        // and nothing makes it longer than 20, so the stop flag is seen soon.
        waitMs = std::clamp(static_cast<int>(left.count()), 0, waitMs);
      }
    }
    if (::poll(fds, 2, waitMs) < 0) continue;
    for (int d = 0; d < 2 && !broken; ++d) {
      Direction& dir = directions[d];
      if (dir.reading && fds[d].revents != 0) {
        const ssize_t got = ::recv(dir.from, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
          dir.held.push_back(Chunk{Clock::now() + delay, Bytes(buffer, buffer + got)});
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          dir.reading = false;
          // The end of the stream queues behind the data and is delayed like it, so it cannot
          // overtake bytes still held back.
          dir.held.push_back(Chunk{Clock::now() + delay, Bytes()});
        }
      }
      while (!dir.held.empty() && dir.held.front().due <= Clock::now()) {
        const Chunk chunk = std::move(dir.held.front());
        dir.held.pop_front();
        if (chunk.bytes.empty()) {
          ::shutdown(dir.to, SHUT_WR);
          // Only this direction is closed for writing; the other may go on carrying data until it
          // ends too.
          dir.ended = true;
        } else if (!SendAll(dir.to, chunk.bytes.data(), chunk.bytes.size())) {
          broken = true;
          break;
        }
      }
    }
  }
  ::close(a);
  ::close(b);
}

// ---- The partner ----

PartnerTries TryPartner(ChatLine& line, int tries, double boundSeconds, int port) {
  PartnerTries result;
  for (int i = 0; i < tries; ++i) {
    const Clock::time_point start = Clock::now();
    const bool connected = line.Connect(line.client, port) == 0;
    const double seconds = SecondsSince(start);
    // A session that came too late is ended as well, and the host's side is waited for, so that no
    // try meets a line still busy with the one before.
    if (connected) (void)StopReceiveThread(line.client.app, 1);
    (void)line.host.WaitForSessionEnd();
    // Being connected is not enough: a session after the bound counts as not served.
    if (connected && seconds <= boundSeconds) {
      result.served.push_back(seconds);
    } else {
      ++result.notServed;
      std::printf("try %d not served (%s after %.3f s)\n", i + 1,
                  connected ? "a session" : "no session", seconds);
    }
    // Once a second, or at once when the try took longer.
    const auto next = start + std::chrono::seconds(1);
    if (Clock::now() < next) std::this_thread::sleep_until(next);
  }
  return result;
}

void ExpectPartnerServedAmong(const std::string& what, const StrangerCrowd& asked,
                              int linkDelayMs) {
  StrangerCrowd crowd = asked;
  // A silent crowd keeps its full size. The division drops the remainder, so 250 strangers become
  // 62 when the divisor is 4.
  if (crowd.kind != StrangerKind::kSilent) crowd.strangers /= kWorkingCrowdDivisor;
  // Both ends of every connection are in this process, and the host keeps a few for itself.
  const int needed = 2 * crowd.strangers + 512;
  if (RaiseDescriptorLimit() < needed) {
    GTEST_SKIP() << "the system allows fewer than " << needed << " descriptors";
  }
  ChatLine line;
  ASSERT_TRUE(line.Host());
  std::unique_ptr<DelayRelay> relay;
  if (linkDelayMs > 0) {
    relay = std::make_unique<DelayRelay>(line.port, linkDelayMs);
    ASSERT_NE(relay->Port(), 0);
  }
  const int port = relay ? relay->Port() : 0;
  // Taken over the same path as the later tries, so the relay's delay is part of the bound: 0.9 s
  // alone and an allowance of 1 s give 1.9 s.
  const PartnerTries quiet = TryPartner(line, 1, 60.0, port);
  ASSERT_EQ(quiet.served.size(), 1u) << "the partner alone was not served";
  const double bound = quiet.served[0] + kCrowdAllowanceSeconds;

  // Declared after the host and the relay, and so destroyed before them: the crowd stops while the
  // port it calls still exists.
  Strangers strangers(line.port, crowd.kind, crowd.strangers, crowd.sources, crowd.once);
  // The strangers hold their places before the partner first tries.
  ASSERT_TRUE(strangers.WaitForAll());
  const PartnerTries tries = TryPartner(line, CrowdTries(), bound, port);
  std::printf("%s: alone %.3f s\n", what.c_str(), quiet.served[0]);
  PrintTries(what, tries, strangers.Connections());
  EXPECT_EQ(tries.notServed, 0) << "tries not served within " << bound << " s";
}

void PrintTries(const std::string& what, const PartnerTries& tries, int connections) {
  const int all = static_cast<int>(tries.served.size()) + tries.notServed;
  // Without a served try there is no least, median or greatest time, and reading the ends of an
  // empty list would be undefined.
  if (tries.served.empty()) {
    std::printf("%s (%d connections): partner served 0 of %d tries\n", what.c_str(), connections,
                all);
    return;
  }
  std::vector<double> sorted = tries.served;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s (%d connections): partner served %zu of %d tries, in %.3f s at most, %.3f s "
              "median, %.3f s least\n",
              what.c_str(), connections, sorted.size(), all, sorted.back(),
              sorted[sorted.size() / 2], sorted.front());
}

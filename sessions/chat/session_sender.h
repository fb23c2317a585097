// SppcSendThread: the live session's own sender. What the windows send on the session (chat
// lines, typing notices, the chatroom's statistics request) is handed to this worker through a
// bounded queue and goes out from here, each message whole and in the order it was handed over,
// on AppGlobals::chatPeer's connection under its send lock. So the GUI thread never waits on the
// session's connection: a partner that stops reading holds this worker, not the window.
//
// Invariants:
// 1. The receive thread opens the queue and starts a run at the start of each session, and stops
//    the run (StopSessionSender) before the session's connection is closed: no message outlives
//    its session, and the sender never touches a closed descriptor.
// 2. A message waits in the queue until it has gone out or its session ended; a chat line's ticket
//    tells which (kSent or kNotSent), exactly once.
// 3. A message that cannot go out whole (the partner takes nothing for the session's time-out,
//    AppGlobals::chatPeer.timeoutSeconds, or the connection failed) leaves the stream out of step:
//    the sender says so in the conversation, shuts the connection down and takes nothing more.
//    The receive thread then ends the session (EndedTheSession tells it why).
//
// Thread safety: Queue, Open, Close and EndedTheSession from any thread; Run and the hooks as for
// every vqThread. The queue's lock is never held across a send.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "sessions/control/session_socket.h"
#include "support/text/vq_string.h"
#include "support/threads/condition.h"
#include "support/threads/mutex.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

// Messages that may wait for the sender at once; a typing notice beyond them is dropped (it only
// tells that a key was pressed) and a chat line is refused.
inline constexpr size_t kSendQueueLimit = 64;

// The outcome of one chat line handed to the sender, for whoever handed it over.
class ChatLineTicket {
 public:
  enum class State { kQueued, kSent, kNotSent };

  // `line` is the text as it goes out.
  explicit ChatLineTicket(vqString line) : line_(std::move(line)) {}

  const vqString& Line() const { return line_; }
  State Outcome() const;
  // Waits until the outcome is known or `ms` milliseconds have passed; the state then. Any thread
  // but the sender's.
  State Wait(int64_t ms) const;
  // Settles the outcome (the first call counts). The sender, or the end of its run.
  void Settle(State state);

 private:
  const vqString line_;
  mutable std::mutex lock_;
  mutable std::condition_variable settled_;
  State state_ = State::kQueued;  // under lock_
};

class SppcSendThread : public vqThread, public SessionSocket {
 public:
  enum class Kind { kChatLine, kTypingNotice, kStatsRequest };
  struct Message {
    Kind kind = Kind::kChatLine;
    int keyCode = 0;                         // kTypingNotice
    std::shared_ptr<ChatLineTicket> ticket;  // kChatLine: the line and its outcome
  };

  explicit SppcSendThread(AppGlobals& app) : app_(app) {}
  ~SppcSendThread() override;

  // Opens the queue for a new session (empty, taking messages), before the run starts.
  void Open();
  // Closes the queue: later messages are refused, those waiting are dropped (their tickets say
  // kNotSent). The hooks do it; a starter whose run did not start does too.
  void Close();
  // Hands `message` over. True when it waits for the sender now; false (nothing queued, a ticket
  // left as it was) when the queue is closed or holds kSendQueueLimit messages.
  bool Queue(Message message);
  // True when a send of the current (or last) run failed and the sender ended the session.
  bool EndedTheSession() const { return endedSession_.load(); }
  // True when a message of the current (or last) run went out in part only (its send failed, or
  // the run was stopped in the middle of it): no further frame may go out on the connection.
  bool TornTheStream() const { return streamTorn_.load(); }

 protected:
  // Sends one message after another until it is stopped (0) or a send fails (-1, see invariant 3).
  int Run(vqThreadRecord* record) override;
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  struct SendOutcome {
    bool sent;     // the whole message went out
    bool inStep;   // false: it failed on the wire, perhaps after a part of it went out
  };
  // Waits for the next message; false when the run is being stopped.
  bool TakeNext(Message* message);
  SendOutcome Send(const Message& message);
  // Invariant 3's end: the conversation lines, the report, the shut-down connection.
  void EndSession(int64_t waitedMs);

  AppGlobals& app_;
  vqMutex lock_{0};  // guards the three below
  vqCondition ready_{0};
  std::deque<Message> queue_;
  bool open_ = false;
  std::atomic<bool> endedSession_{false};
  std::atomic<bool> streamTorn_{false};
};

// Opens the sender's queue and starts its run in `objects` for the session that starts. Returns
// whether the run started (without it every message is refused). Any thread but the sender's.
bool StartSessionSender(SessionObjects& objects);
// Stops the sender's run (forced) and drops what it had not sent. Any thread but the sender's.
void StopSessionSender(SessionObjects& objects);

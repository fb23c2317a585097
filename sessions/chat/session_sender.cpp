#include "sessions/chat/session_sender.h"

#include <chrono>
#include <utility>

#include "app/app_globals.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chatroom/room_messages.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/cancellation.h"
#include "support/threads/mutex_lock.h"

ChatLineTicket::State ChatLineTicket::Outcome() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}

ChatLineTicket::State ChatLineTicket::Wait(int64_t ms) const {
  std::unique_lock<std::mutex> hold(lock_);
  settled_.wait_for(hold, std::chrono::milliseconds(ms > 0 ? ms : 0),
                    [this] { return state_ != State::kQueued; });
  return state_;
}

void ChatLineTicket::Settle(State state) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kQueued) return;
    state_ = state;
  }
  settled_.notify_all();
}

SppcSendThread::~SppcSendThread() { Close(); }

void SppcSendThread::Open() {
  std::deque<Message> dropped;
  {
    vqMutexLock hold(lock_);
    if (!hold) return;
    dropped.swap(queue_);
    open_ = true;
  }
  endedSession_ = false;
  streamTorn_ = false;
  for (Message& message : dropped) {
    if (message.ticket) message.ticket->Settle(ChatLineTicket::State::kNotSent);
  }
}

void SppcSendThread::Close() {
  std::deque<Message> dropped;
  {
    // A cancelled caller gets no lock; its stopper closes the queue after it.
    vqMutexLock hold(lock_);
    if (!hold) return;
    open_ = false;
    dropped.swap(queue_);
  }
  for (Message& message : dropped) {
    if (message.ticket) message.ticket->Settle(ChatLineTicket::State::kNotSent);
  }
}

bool SppcSendThread::Queue(Message message) {
  vqMutexLock hold(lock_);
  if (!hold || !open_ || queue_.size() >= kSendQueueLimit) return false;
  queue_.push_back(std::move(message));
  (void)ready_.Signal();
  return true;
}

bool SppcSendThread::TakeNext(Message* message) {
  vqMutexLock hold(lock_);
  if (!hold) return false;
  while (queue_.empty()) {
    // A stop wakes the wait, which then comes back without the lock.
    if (hold.Wait(ready_) != kConditionNoError) return false;
  }
  *message = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

int SppcSendThread::Run(vqThreadRecord*) {
  // Each wait for the partner to take more bytes lasts at most the session's time-out.
  SetSendWait(app_.chatPeer.timeoutSeconds.load(), 0);
  for (;;) {
    Message message;
    if (!TakeNext(&message)) return 0;
    const int64_t start = MonotonicClockMs();
    const SendOutcome outcome = Send(message);
    if (message.ticket) {
      message.ticket->Settle(outcome.sent ? ChatLineTicket::State::kSent
                                          : ChatLineTicket::State::kNotSent);
    }
    // A message cut short, by a failure or by the stop, leaves the stream out of step: nothing may
    // follow it on the connection, or the partner reads it as the rest of the unfinished body.
    if (!outcome.inStep) streamTorn_ = true;
    if (CurrentThreadCancelRequested()) return 0;
    if (!outcome.inStep) {
      EndSession(MonotonicClockMs() - start);
      return -1;
    }
  }
}

SppcSendThread::SendOutcome SppcSendThread::Send(const Message& message) {
  ControlSendStep step = ControlSendStep::kNone;
  bool sent = false;
  switch (message.kind) {
    case Kind::kChatLine:
      sent = SendChatText(app_, kWorkerLock, *this, message.ticket->Line(), nullptr, &step) ==
             ChatSendResult::kSent;
      break;
    case Kind::kTypingNotice:
      sent = SendTypingNotice(app_, kWorkerLock, *this, message.keyCode, &step) ==
             TypingNoticeResult::kSent;
      break;
    case Kind::kStatsRequest: {
      const int result = SendStatsRequest(app_, kWorkerLock, *this, app_.chatPeer);
      sent = result == 1;
      if (result < 0) step = ControlSendStep::kSend;
      break;
    }
  }
  // What could not be sealed, or was refused before, never reached the wire: the stream is still
  // in step. A message that failed on the wire may have gone out in part.
  return {sent, step != ControlSendStep::kSend};
}

void SppcSendThread::EndSession(int64_t waitedMs) {
  AppGlobals& app = app_;
  PeerSession& peer = app.chatPeer;
  endedSession_ = true;
  Close();
  const bool roomMode = app.chatRoomMode.load() != 0;
  const vqString label =
      PrintableName(roomMode ? app.CopyShared(app.roomServerName) : peer.ScreenName());
  const int waitSeconds = peer.timeoutSeconds.load();
  vqString line;
  vqString report;
  if (waitedMs >= int64_t{waitSeconds} * 1000) {
    line << label << " has taken no message for " << waitSeconds
         << (waitSeconds == 1 ? " second" : " seconds");
    report << label << (roomMode ? " SPPCR" : " SPPC") << " send timed out";
  } else {
    line << "The connection to " << label << " failed";
    report << label << (roomMode ? " SPPCR" : " SPPC") << " send failed";
  }
  app.conversation << StreamClear << line << "\n"
                   << (roomMode ? "Ending chatroom session" : "Ending chat session") << "\n\n"
                   << StreamFlush;
  Report(app, kWorkerLock, report.c_str());
  // The receive thread wakes from its wait and ends the session. Under the send lock: the
  // connection cannot be closed meanwhile, so the descriptor is still the session's.
  vqMutexLock hold(peer.sendMutex);
  if (!hold) return;
  const int handle = peer.socketHandle.load();
  if (handle >= 0) vqSocket::ShutdownHandle(handle);
}

void SppcSendThread::OnFinish(vqThreadRecord*) { Close(); }

void SppcSendThread::OnCancel(vqThreadRecord*) { Close(); }

bool StartSessionSender(SessionObjects& objects) {
  objects.sendThread.Open();
  if (StartThreadRun(objects, objects.sendThread, objects.sendThreadRecord) == kThreadNoError) {
    return true;
  }
  objects.sendThread.Close();
  return false;
}

void StopSessionSender(SessionObjects& objects) {
  (void)StopThreadRun(objects, objects.sendThread, objects.sendThreadRecord, 1);
  objects.sendThread.Close();
}

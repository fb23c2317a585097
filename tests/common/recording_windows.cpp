/*
 * Turns each window call into a Call and passes it through Record, which stamps the thread, runs
 * the hook, appends under lock_ and wakes the waiters. The stop calls go through Stop, which also
 * applies the preset answer and the optional handler. Readers get copies taken under the same
 * lock, so a test can inspect them while workers keep calling.
 */
#include "tests/common/recording_windows.h"

namespace {

std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

bool RecordingWindows::Record(Call call) {
  call.thread = std::this_thread::get_id();
  // Run before lock_ is taken, so a hook that blocks its caller leaves other threads free to
  // record, and a hook may read the recorder. The call it sees is not in calls_ yet.
  if (callHook_) callHook_(call);
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(std::move(call));
  changed_.notify_all();
  return closing_;
}

int RecordingWindows::AppendStatusWindowLine(const char* text, int lockStream, int newlineFirst) {
  return Record(Call{Kind::kStatusLine, TextOf(text), lockStream, newlineFirst}) ? 0 : 1;
}

int RecordingWindows::WriteStatusBar(const char* text, int lockStream) {
  return Record(Call{Kind::kStatusBar, TextOf(text), lockStream}) ? 0 : 1;
}

int RecordingWindows::SetBusyIndicator(int busy, int lockStream) {
  return Record(Call{Kind::kBusy, std::string(), busy, lockStream}) ? 0 : 1;
}

int RecordingWindows::SetConnectionIndicator(int state, int lockStream) {
  return Record(Call{Kind::kConnection, std::string(), state, lockStream}) ? 0 : 1;
}

void RecordingWindows::AppendConversation(const char* text, Rgb textColour) {
  Call call{Kind::kConversation, TextOf(text)};
  call.colour = textColour;
  Record(std::move(call));
}

bool RecordingWindows::IsMinimised() {
  // Record has released lock_ by the time it returns; the mutex is not recursive, so the lock
  // below could not be taken inside it.
  Record(Call{Kind::kMinimisedQuery});
  std::lock_guard<std::mutex> hold(lock_);
  return minimised_;
}

void RecordingWindows::AppendEventText(const char* text) {
  Record(Call{Kind::kEventText, TextOf(text)});
}

void RecordingWindows::ShowMessage(const char* text) { Record(Call{Kind::kMessage, TextOf(text)}); }

int RecordingWindows::StopFileTransfer(int force, int ask, int reportFlag) {
  return Stop(Kind::kStopFileTransfer, force, ask, reportFlag);
}

int RecordingWindows::StopSppcServer(int force, int ask) {
  return Stop(Kind::kStopServer, force, ask, 0);
}

int RecordingWindows::StopSppcTk(int force, int ask) {
  return Stop(Kind::kStopReceive, force, ask, 0);
}

int RecordingWindows::StopSendmail(int force, int ask) {
  return Stop(Kind::kStopMail, force, ask, 0);
}

// Copies the answer and handler under lock_ but calls the handler without it, since a handler may
// make window calls that record themselves. The stop is recorded first, so it precedes those calls
// and is kept even when refused.
int RecordingWindows::Stop(Kind kind, int force, int ask, int reportFlag) {
  bool yes;
  StopHandler handler;
  {
    std::lock_guard<std::mutex> hold(lock_);
    yes = answerYes_;
    handler = stopHandler_;
  }
  Call call{kind, std::string(), force, ask, reportFlag};
  call.asked = ask != 0;
  Record(std::move(call));
  // With ask 1 and the answer no, the result is 0 and the handler stays unused. With ask 0 the
  // answer has no effect: the handler decides, or the result is 1 when none is set.
  if (ask != 0 && !yes) return 0;
  return handler ? handler(kind, force, ask, reportFlag) : 1;
}

std::vector<RecordingWindows::Call> RecordingWindows::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

std::vector<RecordingWindows::Call> RecordingWindows::CallsOf(Kind kind) const {
  std::vector<Call> found;
  std::lock_guard<std::mutex> hold(lock_);
  for (const Call& call : calls_) {
    if (call.kind == kind) found.push_back(call);
  }
  return found;
}

std::vector<std::string> RecordingWindows::Texts(Kind kind) const {
  std::vector<std::string> texts;
  for (const Call& call : CallsOf(kind)) texts.push_back(call.text);
  return texts;
}

size_t RecordingWindows::CountContaining(Kind kind, const std::string& part) const {
  size_t count = 0;
  for (const std::string& text : Texts(kind)) {
    if (text.find(part) != std::string::npos) ++count;
  }
  return count;
}

bool RecordingWindows::WaitFor(const std::function<bool(const std::vector<Call>&)>& predicate,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate runs with lock_ held, so it must use the vector it is given; calling Calls() or
  // Texts() from it would deadlock. It is tested once before waiting, so calls already recorded
  // can satisfy it at once.
  return changed_.wait_for(hold, timeout, [&] { return predicate(calls_); });
}

bool RecordingWindows::WaitForCount(Kind kind, size_t count,
                                    std::chrono::milliseconds timeout) const {
  return WaitFor(
      [&](const std::vector<Call>& calls) {
        size_t seen = 0;
        for (const Call& call : calls) seen += call.kind == kind ? 1 : 0;
        // Counts from the last Clear, not from the start of the wait: with two calls of the kind
        // already kept, waiting for 3 needs one more.
        return seen >= count;
      },
      timeout);
}

void RecordingWindows::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  // Drops only the calls; the answers, handler, hook and closing state stay as set.
  calls_.clear();
}

void RecordingWindows::SetMinimised(bool minimised) {
  std::lock_guard<std::mutex> hold(lock_);
  minimised_ = minimised;
}

void RecordingWindows::SetAnswer(bool yes) {
  std::lock_guard<std::mutex> hold(lock_);
  answerYes_ = yes;
}

void RecordingWindows::SetStopHandler(StopHandler handler) {
  std::lock_guard<std::mutex> hold(lock_);
  stopHandler_ = std::move(handler);
}

void RecordingWindows::SetClosing(bool closing) {
  std::lock_guard<std::mutex> hold(lock_);
  closing_ = closing;
}

// Stored without lock_, as Record reads it before locking.
void RecordingWindows::SetCallHook(CallHook hook) { callHook_ = std::move(hook); }

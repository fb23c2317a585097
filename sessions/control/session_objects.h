// SessionObjects: the session threads of one AppGlobals, each with the slot of its run (see
// thread_runs.h). AppGlobals owns it as `sessions` once AttachSessionObjects has run; the thread
// objects live as long as it and are started again for every session.
//
// Destruction stops every run first (forced; each thread before the threads it may start) and
// waits for runs that would not stop, so no thread outlives its thread object or the AppGlobals it
// works on.
//
// Thread safety: the slots are read and written under recordLock only (thread_runs.h does it);
// the thread objects are used by their runs and by the starters and stoppers of those runs.
#pragma once

#include <mutex>
#include <vector>

#include "sessions/chat/chat_threads.h"
#include "sessions/chat/session_sender.h"
#include "sessions/chatroom/chatroom_threads.h"
#include "sessions/chatroom/up_record.h"
#include "sessions/mail/mail_thread.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_threads.h"
#include "support/threads/thread_record.h"

class AppGlobals;

class SessionObjects {
 public:
  explicit SessionObjects(AppGlobals& app);
  ~SessionObjects();
  SessionObjects(const SessionObjects&) = delete;
  SessionObjects& operator=(const SessionObjects&) = delete;

  std::mutex recordLock;  // guards the record pointers below and `strandedRuns` only

  SppcServerThread serverThread;
  vqThreadRecord* serverThreadRecord = nullptr;
  SppcClientThread clientThread;
  SppcrClientThread roomClientThread;
  // The UP record of the last chatroom log-on, as the server sent it (the chatroom client's thread
  // writes it during its run).
  SppcrUpRecord roomUpRecord;
  SppcTkThread receiveThread;
  vqThreadRecord* clientThreadRecord = nullptr;
  vqThreadRecord* roomClientThreadRecord = nullptr;
  vqThreadRecord* receiveThreadRecord = nullptr;
  // The live session's sender, started and stopped by the receive thread's run.
  SppcSendThread sendThread;
  vqThreadRecord* sendThreadRecord = nullptr;
  SendmailThread sendmailThread;
  vqThreadRecord* sendmailThreadRecord = nullptr;
  SppftServerThread transferServerThread;
  vqThreadRecord* transferServerThreadRecord = nullptr;
  SppftProcessThread uploadThread;
  vqThreadRecord* uploadThreadRecord = nullptr;
  // The running or last file transfer; read and changed only under LockSppftStatus.
  SppftStatus transferStatus;

  // Records of forced stops whose runs had not ended yet; dropped once they have (at the latest
  // by the destructor, which waits for them).
  std::vector<vqThreadRecord*> strandedRuns;

 private:
  // One forced stop of every slot; true when any held a run.
  bool StopEveryRunOnce();
  // Waits for the stranded runs to end and drops their records; true when there were any.
  bool ReapStrandedRuns();
};

// Makes the session objects of `app` and hands them to app.sessions (replacing, and so stopping,
// any it held). Owner thread of `app` (start-up, or a test).
void AttachSessionObjects(AppGlobals& app);

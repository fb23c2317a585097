#include "sessions/control/session_objects.h"

#include "app/app_globals.h"
#include "sessions/control/thread_runs.h"

namespace {

void DestroySessionObjects(SessionObjects* objects) { delete objects; }

}  // namespace

SessionObjects::SessionObjects(AppGlobals& app)
    : serverThread(app),
      clientThread(app),
      roomClientThread(app),
      receiveThread(app),
      sendThread(app),
      sendmailThread(app),
      transferServerThread(app),
      uploadThread(app) {
  serverThread.SetSessionObjects(this);
  clientThread.SetSessionObjects(this);
  roomClientThread.SetSessionObjects(this);
  receiveThread.SetSessionObjects(this);
  uploadThread.SetSessionObjects(this);
}

SessionObjects::~SessionObjects() {
  // A run that would not stop may still start another before it ends: go on until a whole pass
  // finds nothing.
  while (StopEveryRunOnce() || ReapStrandedRuns()) {
  }
}

bool SessionObjects::StopEveryRunOnce() {
  // Starters before what they start: the chat server and the connecting threads start the live
  // session's receive thread, which starts the session's sender and the file-transfer threads,
  // and the process thread starts the file server. A run that a starter began just before its
  // own stop is found by the next pass.
  bool stoppedAny = false;
  for (const ThreadStopResult& stop :
       {StopThreadRun(*this, serverThread, serverThreadRecord, 1),
        StopThreadRun(*this, clientThread, clientThreadRecord, 1),
        StopThreadRun(*this, roomClientThread, roomClientThreadRecord, 1),
        StopThreadRun(*this, receiveThread, receiveThreadRecord, 1),
        StopThreadRun(*this, sendThread, sendThreadRecord, 1),
        StopThreadRun(*this, uploadThread, uploadThreadRecord, 1),
        StopThreadRun(*this, transferServerThread, transferServerThreadRecord, 1),
        StopThreadRun(*this, sendmailThread, sendmailThreadRecord, 1)}) {
    if (stop.outcome != ThreadStopOutcome::kNoRun) stoppedAny = true;
  }
  return stoppedAny;
}

bool SessionObjects::ReapStrandedRuns() {
  std::vector<vqThreadRecord*> stranded;
  {
    std::lock_guard<std::mutex> hold(recordLock);
    stranded.swap(strandedRuns);
  }
  // Each of these runs ignored its cancel and still uses its thread object: wait until it ends.
  for (vqThreadRecord* record : stranded) {
    vqThread* body = record->Body();
    int joined;
    while ((joined = body->Join(record)) == 1) {
    }
    // joined < 0: the system could not reap the thread; the record is left rather than deleted
    // while its thread may still read it.
    if (joined == 0) DropEndedRun(record);
  }
  return !stranded.empty();
}

void AttachSessionObjects(AppGlobals& app) {
  app.sessions = std::unique_ptr<SessionObjects, void (*)(SessionObjects*)>(
      new SessionObjects(app), &DestroySessionObjects);
}

#include "sessions/transfer/transfer_status.h"

#include <thread>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/control/session_objects.h"

void SppftStatus::Reset() {
  fileName.Reset();
  fileSize = 0;
  sending = -1;
  receiving = -1;
  startTime = 0;
  endTime = 0;
  succeeded = false;
  bytesSent = 0;
  bytesReceived = 0;
}

int LockSppftStatus(AppGlobals& app, int lockFlag) {
  if (app.transferStatusMutex.Lock() != kMutexNoError) return 0;  // a cancelled worker
  int tested = 0;
  while (app.transferStatusBusy.load() != 0) {
    if (++tested >= app.transferStatusWaitLimit.load()) {
      (void)app.transferStatusMutex.Unlock();  // held: it cannot fail
      Report(app, lockFlag, "Error locking SPPFT status HDR");
      return 0;
    }
    // A cancelled worker comes back without the mutex, and must not touch the record.
    if (app.transferStatusCondition.Wait(app.transferStatusMutex) == kConditionWaitError) return 0;
  }
  app.transferStatusBusy = 1;
  (void)app.transferStatusMutex.Unlock();  // held: it cannot fail
  return 1;
}

int UnlockSppftStatus(AppGlobals& app, int) {
  if (app.transferStatusMutex.Lock() == kMutexNoError) {
    app.transferStatusBusy = 0;
    // Held, and the condition made with the program: neither can fail.
    (void)app.transferStatusCondition.Signal();
    (void)app.transferStatusMutex.Unlock();
    return 1;
  }
  // A worker being cancelled gets no mutex; the flag is freed all the same. A waiter that tested
  // the flag just before it was cleared holds the mutex until it is queued on the condition, so
  // the wake-up is repeated until the mutex is free: the last one then reaches that waiter.
  app.transferStatusBusy = 0;
  do {
    (void)app.transferStatusCondition.Signal();
    std::this_thread::yield();
  } while (app.transferStatusMutex.LockCount() != 0);
  (void)app.transferStatusCondition.Signal();
  return 1;
}

SppftStatus* TransferStatusOf(AppGlobals& app) {
  return app.sessions ? &app.sessions->transferStatus : nullptr;
}

namespace {

// Runs `change` on the record under the lock.
template <typename Change>
bool UnderStatusLock(AppGlobals& app, int lockFlag, Change change) {
  SppftStatus* status = TransferStatusOf(app);
  if (status == nullptr || !LockSppftStatus(app, lockFlag)) return false;
  change(*status);
  UnlockSppftStatus(app, lockFlag);
  return true;
}

}  // namespace

void BeginSppftStatus(AppGlobals& app, int lockFlag, bool sending) {
  const int64_t now = ReadClock(app.clockSource.load());
  UnderStatusLock(app, lockFlag, [&](SppftStatus& status) {
    status.Reset();
    status.startTime = now;
    status.sending = sending ? 1 : 0;
    status.receiving = sending ? 0 : 1;
  });
}

void AddSppftFile(AppGlobals& app, int lockFlag, const vqString* name, uint64_t size) {
  UnderStatusLock(app, lockFlag, [&](SppftStatus& status) {
    if (name != nullptr) status.fileName << *name << ' ';
    status.fileSize += size;
  });
}

void RefreshSppftCounters(AppGlobals& app, int lockFlag, const PeerSession& peer) {
  const uint64_t sent = peer.bytesSent.load();
  const uint64_t received = peer.bytesReceived.load();
  UnderStatusLock(app, lockFlag, [&](SppftStatus& status) {
    status.bytesSent = sent;
    status.bytesReceived = received;
  });
}

void EndSppftStatus(AppGlobals& app, int lockFlag) {
  const int64_t now = ReadClock(app.clockSource.load());
  UnderStatusLock(app, lockFlag, [&](SppftStatus& status) { status.endTime = now; });
}

void MarkSppftSucceeded(AppGlobals& app, int lockFlag) {
  UnderStatusLock(app, lockFlag, [](SppftStatus& status) { status.succeeded = true; });
}

bool CopySppftStatus(AppGlobals& app, int lockFlag, SppftStatus* copy) {
  return UnderStatusLock(app, lockFlag, [&](SppftStatus& status) { *copy = status; });
}

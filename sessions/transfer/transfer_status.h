// SppftStatus: the record of the running or last file transfer, which the transfer steps keep up
// to date and the statistics dialog reads, and the lock that guards it.
//
// The lock is a busy flag: LockSppftStatus sets it and UnlockSppftStatus clears it.
// AppGlobals::transferStatusMutex guards only the flag (it is held for the test and the change,
// never while the record is used), and a thread that finds the flag set sleeps on
// AppGlobals::transferStatusCondition, at most AppGlobals::transferStatusWaitLimit - 1 times.
//
// Thread safety: the record is read and changed only between a successful LockSppftStatus and its
// UnlockSppftStatus, for a short copy or update: never across socket or file work. After a
// failed LockSppftStatus the caller leaves the record alone and does not unlock.
#pragma once

#include <cstdint>

#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;

struct SppftStatus {
  SppftStatus() { Reset(); }

  // No transfer begun: names empty, counts and times 0, sending and receiving -1, not succeeded.
  void Reset();

  vqString fileName;       // every file of this transfer, each followed by one blank
  uint64_t fileSize;       // sum of the sizes announced for the files of this transfer
  int32_t sending;         // 1 while this side sends, 0 while it receives, -1 after a reset
  int32_t receiving;       // 1 while this side receives, 0 while it sends, -1 after a reset
  int64_t startTime;       // seconds since 1970 when the transfer began; 0 after a reset
  int64_t endTime;         // when the closing block went out or came in; 0 until then
  // Set once the transfer ended whole: every file went (sender), or was proved by the closing
  // block and saved (receiver). A transfer that reached its closing block may still have failed.
  bool succeeded;
  uint64_t bytesSent;      // bytes sent on the transfer connection (the peer record's count)
  uint64_t bytesReceived;  // bytes received on it
};

// Sets the busy flag of `app`'s status record. Returns 1 (the caller holds the record); 0 when
// the flag was still set the wait limit's time it was tested ("Error locking SPPFT status HDR"
// reported with `lockFlag`), or when the calling worker is being cancelled (no report). Any
// thread.
int LockSppftStatus(AppGlobals& app, int lockFlag);

// Clears the busy flag and wakes one waiter. Returns 1. REQUIRES: the caller's LockSppftStatus
// returned 1.
int UnlockSppftStatus(AppGlobals& app, int lockFlag);

// `app`'s status record; null until the session objects are attached. Use it under the lock.
SppftStatus* TransferStatusOf(AppGlobals& app);

// Short updates, each under the lock (nothing happens when the lock cannot be had or the record
// does not exist). Any thread.
// The record reset for a new transfer that starts now, in the given direction.
void BeginSppftStatus(AppGlobals& app, int lockFlag, bool sending);
// One more file: `name` and a blank appended to the names, `size` added to the expected bytes.
void AddSppftFile(AppGlobals& app, int lockFlag, const vqString* name, uint64_t size);
// Both byte counts set to the transfer peer record's.
void RefreshSppftCounters(AppGlobals& app, int lockFlag, const PeerSession& peer);
// The end time set to now.
void EndSppftStatus(AppGlobals& app, int lockFlag);
// The transfer marked as one that succeeded.
void MarkSppftSucceeded(AppGlobals& app, int lockFlag);
// A copy of the record taken under the lock; false (and `*copy` untouched) when the lock or the
// record could not be had.
bool CopySppftStatus(AppGlobals& app, int lockFlag, SppftStatus* copy);

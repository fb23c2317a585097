// AppWaits: the fixed waits of the program in one place, so that tests can shorten them. Every
// value is in milliseconds; each may be changed from any thread and is read when a wait begins.
#pragma once

#include <atomic>

struct AppWaits {
  // Longest silence the receive thread of a live session waits for the next frame before it takes
  // the partner for gone: two hours.
  std::atomic<int> receiveIdleMs{7200 * 1000};
  // Pause of the chat server after a failed bind of its listening socket, before the next try.
  std::atomic<int> bindRetryPauseMs{5000};
  // Pause of the chat server after a failed accept, before it accepts again.
  std::atomic<int> acceptRetryPauseMs{5000};
  // Time a caller of the chat server has, from its accept, to prove that it holds the key: its
  // first frame, the certificates and the password certificate (never more than the
  // authentication time-out). Between honest ends this takes milliseconds; a caller that sends
  // nothing, or stops half-way, is let go soon.
  std::atomic<int> callerKeyProofMs{5000};
  // The chat server tells the first caller let go before proving the key in full, then counts
  // those let go within this interval and tells them in one line when it is over.
  std::atomic<int> unprovenReportIntervalMs{60000};
  // An address whose callers the chat server let go before they proved the key is held back from
  // the second such let-go: this long, twice as long at each further one, up to the cap; the cap
  // without a let-go (or a proof of the key) forgives it.
  std::atomic<int> callerHoldBackMs{1000};
  std::atomic<int> callerHoldBackCapMs{30000};
  // How long a launched document's opener is watched for a failure to report.
  std::atomic<int> launchBoundMs{10000};
  // Longest time one activity sound may play before its player is stopped.
  std::atomic<int> soundBoundMs{10000};
  // How long a sound player stopped at that bound (or by a cancelled worker) has to end on SIGTERM
  // before it is killed.
  std::atomic<int> soundStopGraceMs{500};
  // The connecting side of a file transfer tries the partner's file server at once, then after
  // pauses that start at 1 ms and double up to this longest one, until the limit has passed (the
  // server may still be opening its socket).
  std::atomic<int> transferConnectRetryMs{200};
  std::atomic<int> transferConnectLimitMs{25000};
  // Longest wait of one configuration write (the windows' ConfigKeyWriter, the preferences'
  // rewrite on its worker) for another instance that holds the file's lock; a rewrite takes
  // milliseconds.
  std::atomic<int> configLockWaitMs{5000};
};

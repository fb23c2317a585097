// PeerSession: the record of one connected peer (the chat or chatroom partner, the file-transfer
// partner): its connection, address and port, the wait before each read, its names and the byte
// counters of the session.
//
// Ownership of the connection: from the start of a session the record owns the connected
// descriptor (handed to it unclosed, see vqSocket::ReleaseHandle). Both handle fields hold that one
// descriptor; CloseConnection closes it once, when the session ends and no thread receives on it
// any more. Everyone else only borrows the handle to send or receive.
//
// Thread safety: handles, port, waits, counters and the time are atomics; the names and the
// address are read and written as copies under the record's own small lock. sendMutex (recursive)
// is held by whichever thread sends, for one whole message (header frame and body), so that the
// GUI thread's chat lines and the receive thread's answers never interleave on the wire.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "support/text/vq_string.h"
#include "support/threads/mutex.h"

// What Reset gives a record.
inline constexpr int kPeerDefaultTimeoutSeconds = 300;
inline constexpr const char* kPeerDefaultUserName = "anybody";

class PeerSession {
 public:
  // Handles and port -1, wait 300 s and 0 µs, user name "anybody", counters and time 0, address
  // and screen name empty.
  PeerSession();
  // Wipes the user name's bytes before they are freed (it names the partner in the log).
  ~PeerSession();
  PeerSession(const PeerSession&) = delete;
  PeerSession& operator=(const PeerSession&) = delete;

  // Ready for a new connection: socket handle and port -1, wait 300 s and 0 µs, user name
  // "anybody", counters and authentication time 0. The address, the screen name and the second
  // handle stay as they are. Any thread; REQUIRES: the old session's descriptor was closed or
  // handed on (Reset never closes it).
  void Reset();

  // Takes `handle` (a connected descriptor handed over unclosed) into both handle fields.
  void AttachConnection(int32_t handle);
  // Closes the session's descriptor once and sets both handles to -1; under sendMutex, so that
  // no send is half way through it. Returns true when the handles are -1 afterwards; false when
  // the calling worker is being cancelled and could not take sendMutex (the handles then stay, for
  // its canceller to close). REQUIRES: no thread receives on the descriptor any more.
  bool CloseConnection();

  // Copies of the names and the address, and their setters (null counts as empty). Any thread.
  vqString UserName() const;
  vqString ScreenName() const;
  vqString Address() const;
  void SetUserName(const char* name);
  void SetScreenName(const char* name);
  void SetAddress(const char* address);

  std::atomic<int32_t> socketHandle{-1};        // the session's connected descriptor; -1 = none
  std::atomic<int32_t> peerPort{-1};            // host order; negative makes report lines plain
  std::atomic<int32_t> timeoutSeconds{kPeerDefaultTimeoutSeconds};  // wait before each read
  std::atomic<int32_t> timeoutMicroseconds{0};
  std::atomic<uint64_t> bytesReceived{0};       // added once a whole frame or block came in
  std::atomic<uint64_t> bytesSent{0};           // added once a whole frame or block went out
  std::atomic<uint32_t> authTime{0};            // seconds since 1970 of the accepted log-on
  std::atomic<int32_t> secondSocketHandle{-1};  // second holder of the same descriptor

  vqMutex sendMutex{0};

 private:
  mutable std::mutex namesLock_;  // guards the three texts below; never held across a wait
  vqString userName_;
  vqString screenName_;
  vqString address_;
};

/*
 * Keeps one peer's session state for use by several threads: handles, port, waits and counters as
 * atomics, the three texts as copies under namesLock_. A session runs Reset, AttachConnection,
 * CloseConnection; Reset leaves secondSocketHandle alone, so the old descriptor has to be closed
 * before another is attached. Closing waits for sendMutex, which a sender holds for a whole
 * message.
 */
#include "app/peer_session.h"

#include "support/net/socket.h"
#include "support/threads/mutex_lock.h"

PeerSession::PeerSession() { Reset(); }

PeerSession::~PeerSession() { userName_.Reset(true); }

void PeerSession::Reset() {
  socketHandle.store(-1);
  peerPort.store(-1);
  timeoutSeconds.store(kPeerDefaultTimeoutSeconds);
  timeoutMicroseconds.store(0);
  bytesReceived.store(0);
  bytesSent.store(0);
  authTime.store(0);
  SetUserName(kPeerDefaultUserName);
}

void PeerSession::AttachConnection(int32_t handle) {
  secondSocketHandle.store(handle);
  socketHandle.store(handle);
}

bool PeerSession::CloseConnection() {
  vqMutexLock sending(sendMutex);
  if (!sending) return false;
  // Both fields name one descriptor: close it through whichever still holds it, exactly once.
  int32_t second = secondSocketHandle.exchange(-1);
  int32_t first = socketHandle.exchange(-1);
  // With second 7 and first -1, 7 is closed; a repeated call finds -1 in both, since exchange
  // emptied them.
  int32_t handle = second >= 0 ? second : first;
  vqSocket::CloseHandleRef(handle);
  return true;
}

vqString PeerSession::UserName() const {
  // The returned copy is made before `hold` is released, so no setter can change the text halfway.
  std::lock_guard<std::mutex> hold(namesLock_);
  return userName_;
}

vqString PeerSession::ScreenName() const {
  std::lock_guard<std::mutex> hold(namesLock_);
  return screenName_;
}

vqString PeerSession::Address() const {
  std::lock_guard<std::mutex> hold(namesLock_);
  return address_;
}

void PeerSession::SetUserName(const char* name) {
  std::lock_guard<std::mutex> hold(namesLock_);
  userName_.Reset(true);  // the old name may have named someone else
  userName_ = name;
}

void PeerSession::SetScreenName(const char* name) {
  std::lock_guard<std::mutex> hold(namesLock_);
  screenName_ = name;
}

void PeerSession::SetAddress(const char* address) {
  std::lock_guard<std::mutex> hold(namesLock_);
  address_ = address;
}

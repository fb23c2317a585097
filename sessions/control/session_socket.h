// SessionSocket: the socket of a session thread (every session thread class but the mail thread
// has one as its second base). The GUI thread's senders also make short-lived ones to send a
// single message on a PeerSession's connection: such a socket borrows the peer's handle and owns
// nothing, so destroying it never closes the peer's connection.
#pragma once

#include <cstdint>

#include "support/net/socket.h"

// The receive thread's wait for the next frame, which the pair below records; the waits actually
// used come from the PeerSession or AppGlobals::waits.
inline constexpr int32_t kSessionSocketTimeoutSeconds = 7200;

class SessionSocket : public vqSocket {
 public:
  SessionSocket() = default;
  // Closes the handles this socket still owns (vqSocket's destructor).
  ~SessionSocket() override = default;

  const int32_t timeoutSeconds = kSessionSocketTimeoutSeconds;
  const int32_t timeoutMicroseconds = 0;
};

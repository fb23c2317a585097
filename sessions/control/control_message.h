// Sending one whole control message: the sealed header frame and, when the command carries one,
// the sealed body behind it; and the disconnect request built on it.
//
// Thread safety: any thread may send on a session. The PeerSession's sendMutex is held across the
// frame and the body, so two threads' messages never interleave on the wire. The header is sealed
// before the lock is taken; a body is compressed before it and enciphered after the header went
// out, so the partner opens the header while the body is still being sealed.
#pragma once

#include <cstdint>

#include "support/crypto/cipher_error.h"

class AppGlobals;
class PeerSession;
class vqSocket;

// Which step of SendControlMessage failed, for callers that word the failure themselves.
enum class ControlSendStep {
  kNone,        // everything went out
  kSealBody,    // the body could not be sealed (nothing sent)
  kSealHeader,  // the header could not be sealed (nothing sent)
  kSend,        // the frame or the body did not go out whole
};

struct ControlSendFailure {
  ControlSendStep step = ControlSendStep::kNone;
  vqCipherError cipher = vqCipherError::kOk;  // the cipher's code of a failed seal
};

// Builds a header with the own screen name (AppGlobals::screenName), `letter` and `value`; with a
// body, seals data[0..length) and makes the header's value the sealed body's length; seals the
// header; then, under sendMutex, sends the frame (SendFramedMessage) and the sealed body
// (SendRawData). `name` labels the reports.
// Returns 1 when everything went out; 0 when sealing failed (reported, nothing sent); -1 when a
// send failed (reported unless the calling worker is being cancelled). `failure`, when given,
// says which step failed (kNone after a result of 1).
int SendControlMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                       const char* name, char letter, uint32_t value, const uint8_t* body,
                       uint32_t length, ControlSendFailure* failure = nullptr);

// Reports "Sending SPPC DC request" and sends a 'D' header with value 0 ("SSPC DC").
// Returns 1 when it went out; 0 when sealing it failed ("Cannot disconnect SPPC client",
// "Error encrypting SPPC DC HDR"); -1 when sending failed ("Error disconnection SPPC client").
int SendDisconnectRequest(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer);

// Putting sealed blocks on a session's connection and taking them off: a frame (20-byte header
// and a sealed header as payload) and raw bytes (a sealed body, whose length the header gave).
// See FORMAT.md for the bytes.
//
// Every call uses the PeerSession's connection (its socket handle) through `socket`, counts the
// bytes in the PeerSession once a whole frame or block went out or came in, and reports a failure
// with the caller's lock flag: socket failures as the peer-prefixed text and below it the socket's
// error text (ReportPeerSocketError). A worker that is being cancelled gets its failure without a
// report: it is going away, and its canceller reports.
//
// Every length from the wire is checked against a maximum before anything is allocated or read.
// A refused length leaves the stream out of step: the caller drops the connection.
//
// Thread safety: one receiving thread per connection (the session's receive thread); any thread
// may send. The sends take the PeerSession's sendMutex (recursive), so a caller that holds it
// across a header frame and its body keeps another thread's message from coming in between.
#pragma once

#include <cstdint>
#include <optional>

#include "sessions/control/wire_limits.h"
#include "support/text/byte_buffer.h"

class AppGlobals;
class PeerSession;
class vqSocket;

// Receives one frame into `out` (emptied first). The wait before each read is the fixed idle wait
// of a live session (AppGlobals::waits.receiveIdleMs, two hours) when `fixedTimeout` is set, else
// the PeerSession's time-out. With `deadlineMs` (a MonotonicClockMs() time) every wait is also
// bounded by the time left, and a frame that trickles in is cut off when the time is up: a peer
// that is still being let in cannot hold the receiver longer however it paces its bytes.
// Returns:
//   1: the payload is in `out`; 20 + its length were counted.
//   0: a frame of length 0 arrived (20 counted); `notice`, or "Submitted bad " + name +
//      " request" when it is null, is reported as a peer line.
//  -1: the frame header did not arrive whole or its check word is wrong ("Error receiving " +
//      name + " control HDR"); the length is above `maxPayload` ("Error receiving " + name +
//      " block" with the text of kBlockSize: nothing of the payload is read, 20 counted); or the
//      payload did not arrive whole ("Error receiving " + name + " block"). `out` is then empty.
int ReceiveFramedMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                         const char* name, vqByteBuffer* out, const char* notice,
                         int fixedTimeout, uint32_t maxPayload = kMaxSealedHeaderFrame,
                         std::optional<int64_t> deadlineMs = std::nullopt);

// Sends `buffer` as one frame (kind 'S','V', value 0) under sendMutex. Returns 1 and counts
// 20 + its length; -1 when not all of it went out ("Error sending " + name + " block").
int SendFramedMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      const char* name, const vqByteBuffer& buffer);

// Receives exactly `length` raw bytes into `out` (emptied first), with the PeerSession's wait
// before each read.
// Returns:
//   1: all `length` bytes are in `out` and were counted.
//   0: the length is above `maxLength` (nothing read; the text of kBlockSize), or fewer bytes
//      arrived (those that did are counted): "Error receiving " + name + " data". `out` is then
//      empty.
//  -1: `length` is 0: nothing is received or reported.
int ReceiveRawData(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const char* name, uint32_t length, vqByteBuffer* out,
                   uint32_t maxLength = kMaxSealedBody);

// Sends `buffer` as raw bytes under sendMutex. Returns 1 and counts its length; -1 when not all
// of it went out ("Error sending " + name + " data").
int SendRawData(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                const char* name, const vqByteBuffer& buffer);

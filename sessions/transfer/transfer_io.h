// Pieces the file-transfer messages and steps share: reports of a failed connection, status
// headers on the wire, and the texts of the steps' reports.
//
// Thread safety: the transfer thread of its side.
#pragma once

#include <cstdint>

#include "support/net/block_header.h"
#include "support/net/socket.h"
#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;

// Reports a failed socket call with the peer's prefix and the socket's reason for `code`, unless
// the calling worker is being cancelled. `code` is put back as the socket's last error first.
void ReportLinkFailure(AppGlobals& app, int lockFlag, vqSocket& socket, const PeerSession& peer,
                       vqSocketError code, const vqString& text);

// Sends a status header with `slot` under the peer's sendMutex; counts 20. Returns kNoError or
// the socket's code (nothing reported).
vqSocketError SendStatusHeader(vqSocket& socket, PeerSession& peer, uint32_t slot);

// Sends `count` status headers with `slot` under the peer's sendMutex, as few writes as they fit
// in; counts 20 each. Returns kNoError or kTransmitFailed (nothing reported).
vqSocketError SendStatusHeaders(vqSocket& socket, PeerSession& peer, uint32_t slot, int count);

// Writes the 20-byte header of a data block of `length` bytes at `out`; returns where its data
// goes.
uint8_t* PutDataBlockHeader(uint8_t* out, uint32_t length);

// Sends `length` bytes of whole data blocks laid out with PutDataBlockHeader, under the peer's
// sendMutex; counts them. Returns kNoError or kTransmitFailed (nothing reported).
vqSocketError SendDataBlocks(vqSocket& socket, PeerSession& peer, const uint8_t* blocks,
                             size_t length);

// Sends `length` bytes as one data block under the peer's sendMutex; counts 20 + length. Returns
// kNoError or the socket's code (nothing reported).
vqSocketError SendDataBlock(vqSocket& socket, PeerSession& peer, const uint8_t* data,
                            uint32_t length);

// Receives a block header with the peer's wait; counts 20. Returns kNoError or the socket's code
// (nothing reported).
vqSocketError ReceiveHeaderOf(vqSocket& socket, PeerSession& peer, BlockHeader* header);

// Receives the header's length of data into buffer[0..capacity) with the peer's wait; counts the
// length. Returns kNoError or the socket's code (nothing reported).
vqSocketError ReceiveDataOf(vqSocket& socket, PeerSession& peer, const BlockHeader& header,
                            uint8_t* buffer, uint32_t capacity);

// True when `text` holds exactly the bytes of `expected` (a text from a peer may hold a NUL).
bool IsText(const vqString& text, const char* expected);

// "<a><b><c>" as one text.
vqString Joined(const char* a, const char* b, const char* c = "");

// The messages of a file transfer (see FORMAT.md): sealed texts, the 20-byte status headers that
// travel alone, and the disconnect request. Both ends of a transfer connection use them, through
// the steps in transfer_steps.h.
//
// Every call works on the transfer peer record's connection (its socket handle and its wait before
// each read) through `socket`, counts the bytes in the record (20 for every header, and every
// payload's length) once they went out or came in, and reports with `lockFlag`. A worker that is
// being cancelled gets its failures without a report: its canceller reports.
//
// Results: 1 success; 0 a failure that was reported (and, where the peer waits for an answer,
// answered with an error notice); -1 the connection failed.
//
// Thread safety: the transfer thread of its side; sends hold the record's sendMutex for the
// message.
#pragma once

#include <cstdint>

#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;
class vqSocket;

// Seals `text` and sends it as one data block. 0 when it could not be sealed ("Error encrypting
// reply message" and the cipher's or sealing's reason; a text above kMaxSppftTextPlain bytes is
// refused so): an error notice went in its place. -1 when the block or the notice did not go
// out ("Error sending " + name + " error message to remote host").
int SendSppftText(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                  const vqString& text, const char* name);

// Receives a sealed text into `*text` (emptied first).
//   1: the text is there; with `allowEmpty`, an error notice also gives 1 and an empty text.
//   0: an error notice came ("Submitted bad " + name + " request" as a peer line), or the block
//      could not be unsealed ("Error decrypting name message"); either is answered with an error
//      notice. `*text` is empty.
//  -1: the header or the block did not arrive ("Error receiving " + name + " control header" /
//      " request"), the block is longer than kMaxSppftTextFrame (refused before a byte of it is
//      read: the stream is out of step), or the answer could not be sent.
int ReceiveSppftText(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                     const char* name, vqString* text, int allowEmpty);

// Sends the status header of a received chunk: slot "Transfer OK" when `status` is exactly that
// text, else the failure slot 0 (the chunk status carries no reason). 1 sent; -1 not ("Error
// sending " + name + " status").
int SendTransferOk(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const char* status, const char* name);

// Receives a status header. 1 with "Transfer OK" when its slot is that text's; 0 with "File
// transfer failed due to remote host error" for any other slot; -1 when none arrived ("Error
// receiving " + name + " status").
int ReceiveTransferStatus(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                          vqString* text, const char* name);

// Sends the status header of `marker` ("Sending next file" or "Sending last file"; any other text
// sends the failure slot). 1 sent; -1 not ("Error sending " + name + " status").
int SendFileMarker(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const char* marker, const char* name);

// Receives a status header. 1 with "Sending next file" or "Sending last file" when its slot is
// one of theirs; 0 with "File transfer failed due to remote host error " and the slot in decimal
// otherwise; -1 when none arrived ("Error receiving " + name + " status").
int ReceiveFileMarker(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      vqString* text, const char* name);

// Sends an error notice (a status header with slot 0): in place of a message this side cannot
// build or accept, and as the end-of-file marker of a file's data. 1 sent; -1 not (`failure`,
// when set, reported with the peer's prefix and the socket's reason).
int SendSppftNotice(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const char* failure);

// Sends a 'D' control header with the own screen name ("SSPFT DC"). 1 sent; 0 it could not be
// sealed ("Cannot close SPPFT session", "Error encrypting SPPFT DC HDR"); -1 it did not go out
// ("Error closing SPPFT session").
int SendSppftDisconnect(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer);

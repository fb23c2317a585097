/*
 * Builds the messages of a transfer from the framing calls: a status is a lone header whose length
 * field carries a slot value, and a text is a sealed data block. Socket codes become the results
 * 1, 0 and -1, with the report made on the way. When a text cannot be sealed or unsealed, a
 * failure notice goes to the peer, which keeps both ends in step; that is what separates 0 from
 * -1. The two ends must call matching functions in the same order, because a lone header does not
 * say which message it belongs to.
 */
#include "sessions/transfer/transfer_messages.h"

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/control/control_message.h"
#include "sessions/control/sealing.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/crypto/cipher_error.h"
#include "support/text/crc32.h"
#include "support/threads/cancellation.h"

namespace {

// Sends a status header alone with `slot`. 1 sent; -1 not ("Error sending " + name + " status").
int SendStatusSlot(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   uint32_t slot, const char* name) {
  const vqSocketError code = SendStatusHeader(socket, peer, slot);
  if (code == vqSocketError::kNoError) return 1;
  ReportLinkFailure(app, lockFlag, socket, peer, code, Joined("Error sending ", name, " status"));
  return -1;
}

// Receives a status header alone and gives its slot: the slot is a checksum, never a length, so
// nothing follows the header. False when none arrived ("Error receiving " + name + " status").
bool ReceiveStatusSlot(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                       const char* name, uint32_t* slot) {
  BlockHeader header;
  const vqSocketError code = ReceiveHeaderOf(socket, peer, &header);
  if (code != vqSocketError::kNoError) {
    ReportLinkFailure(app, lockFlag, socket, peer, code,
                      Joined("Error receiving ", name, " status"));
    return false;
  }
  *slot = header.length.Get();
  return true;
}

}  // namespace

int SendSppftNotice(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const char* failure) {
  const vqSocketError code = SendStatusHeader(socket, peer, kSppftFailureSlot);
  if (code == vqSocketError::kNoError) return 1;
  // With a null `failure` the result is the only sign that the notice did not go out.
  if (failure != nullptr) ReportLinkFailure(app, lockFlag, socket, peer, code, vqString(failure));
  return -1;
}

int SendSppftText(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                  const vqString& text, const char* name) {
  const vqString sendFailure = Joined("Error sending ", name, " error message to remote host");
  vqByteBuffer sealed;
  vqCipherError cipherCode = vqCipherError::kOk;
  // Stays 0 when the text is too long, so that case and a failed sealing share the notice below.
  int sealedOk = 0;
  if (text.Length() > kMaxSppftTextPlain) {
    Report(app, lockFlag, "Error encrypting reply message", "Buffer overflow");
  } else {
    sealedOk = SealBlock(app, lockFlag, reinterpret_cast<const uint8_t*>(text.c_str()),
                         text.Length(), &sealed, &cipherCode);
    if (sealedOk != 1) {
      Report(app, lockFlag, "Error encrypting reply message", CipherErrorName(cipherCode));
    }
  }
  if (sealedOk != 1) {
    // The peer is waiting for a header, so it gets a notice instead of silence. A notice that went
    // out turns into 0, because the text itself did not; a notice that failed means the connection
    // is gone.
    return SendSppftNotice(app, lockFlag, socket, peer, sendFailure.c_str()) == 1 ? 0 : -1;
  }
  const vqSocketError code = SendDataBlock(socket, peer, sealed.Data(), sealed.Length());
  if (code != vqSocketError::kNoError) {
    ReportLinkFailure(app, lockFlag, socket, peer, code, sendFailure);
    return -1;
  }
  return 1;
}

int ReceiveSppftText(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                     const char* name, vqString* text, int allowEmpty) {
  text->Reset(true);
  const vqString answerFailure = Joined("Error sending bad ", name, " message to remote host");
  BlockHeader header;
  vqSocketError code = ReceiveHeaderOf(socket, peer, &header);
  if (code != vqSocketError::kNoError) {
    ReportLinkFailure(app, lockFlag, socket, peer, code,
                      Joined("Error receiving ", name, " control header"));
    return -1;
  }
  const uint32_t length = header.length.Get();
  // Zero is the slot of a failure notice, so no data follows and none is read. With `allowEmpty`
  // it is accepted without an answer; otherwise it is answered with a notice of this side's own.
  if (length == 0) {
    if (allowEmpty) return 1;
    EmitPeerLine(app, lockFlag, &peer, Joined("Submitted bad ", name, " request"));
    return SendSppftNotice(app, lockFlag, socket, peer, answerFailure.c_str()) == 1 ? 0 : -1;
  }
  if (length > kMaxSppftTextFrame) {
    // Refused before a byte of it is read or a buffer is sized from it.
    ReportLinkFailure(app, lockFlag, socket, peer, vqSocketError::kBlockSize,
                      Joined("Error receiving ", name, " request"));
    return -1;
  }
  vqByteBuffer buffer;
  // The block's data is still unread at this point, so the stream is no longer at a header
  // boundary: no notice is sent and the result is -1. This report bypasses ReportLinkFailure,
  // hence the cancellation check of its own.
  if (buffer.Allocate(length) == nullptr) {
    if (!CurrentThreadCancelRequested()) {
      Report(app, lockFlag, Joined("Error receiving ", name, " request").c_str(),
             "System is out of memory");
    }
    return -1;
  }
  code = ReceiveDataOf(socket, peer, header, buffer.Data(), length);
  if (code != vqSocketError::kNoError) {
    ReportLinkFailure(app, lockFlag, socket, peer, code,
                      Joined("Error receiving ", name, " request"));
    return -1;
  }
  vqCipherError cipherCode = vqCipherError::kOk;
  // The whole block has been consumed by now, so the next read starts at a header again. That is
  // why a failure from here on can be answered with a notice and return 0.
  if (UnsealBlock(app, lockFlag, &buffer, &cipherCode, kMaxSppftTextPlain) != 1) {
    Report(app, lockFlag, "Error decrypting name message", CipherErrorName(cipherCode));
    return SendSppftNotice(app, lockFlag, socket, peer, answerFailure.c_str()) == 1 ? 0 : -1;
  }
  // A result of 0 from Assign is taken as lack of memory, so an empty text skips the call: `*text`
  // stays empty from the reset above and the result is 1.
  if (buffer.Length() != 0 &&
      text->Assign(reinterpret_cast<const char*>(buffer.Data()), buffer.Length()) == 0) {
    Report(app, lockFlag, "Error decrypting name message", "System is out of memory");
    return SendSppftNotice(app, lockFlag, socket, peer, answerFailure.c_str()) == 1 ? 0 : -1;
  }
  return 1;
}

int SendTransferOk(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const char* status, const char* name) {
  // A null status sends the failure slot as well. The result says only whether the header went
  // out, not which slot it carried.
  const bool ok = status != nullptr && IsText(vqString(status), kSppftTransferOk);
  return SendStatusSlot(app, lockFlag, socket, peer,
                        ok ? kSppftTransferOkSlot : kSppftFailureSlot, name);
}

int ReceiveTransferStatus(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                          vqString* text, const char* name) {
  text->Reset();
  uint32_t slot = 0;
  if (!ReceiveStatusSlot(app, lockFlag, socket, peer, name, &slot)) return -1;
  // The wire carries just the slot; the text handed back is this side's own constant. A slot other
  // than the OK one needs no answer, and the sides remain in step.
  if (slot == kSppftTransferOkSlot) {
    *text = kSppftTransferOk;
    return 1;
  }
  *text = kSppftRemoteFailure;
  return 0;
}

int SendFileMarker(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const char* marker, const char* name) {
  const vqString text(marker != nullptr ? marker : "");
  // The failure slot is the starting value, so a null or unknown marker is sent as a failure
  // instead of being left out, and the receiver still gets the header it waits for.
  uint32_t slot = kSppftFailureSlot;
  if (IsText(text, kSppftNextFile)) slot = kSppftNextFileSlot;
  if (IsText(text, kSppftLastFile)) slot = kSppftLastFileSlot;
  return SendStatusSlot(app, lockFlag, socket, peer, slot, name);
}

int ReceiveFileMarker(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      vqString* text, const char* name) {
  text->Reset();
  uint32_t slot = 0;
  if (!ReceiveStatusSlot(app, lockFlag, socket, peer, name, &slot)) return -1;
  // Both known markers return 1, so the caller must look at `*text` to tell whether another file
  // follows.
  if (slot == kSppftNextFileSlot) {
    *text = kSppftNextFile;
    return 1;
  }
  if (slot == kSppftLastFileSlot) {
    *text = kSppftLastFile;
    return 1;
  }
  *text = "File transfer failed due to remote host error ";
  *text << slot;
  // The slot is appended to the text: a failure notice, slot 0, makes it end in "error 0".
  return 0;
}

int SendSppftDisconnect(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer) {
  const int sent =
      SendControlMessage(app, lockFlag, socket, peer, "SSPFT DC", 'D', 0, nullptr, 0);
  // Nothing is sent in place of a request that could not be sealed. This report is made without
  // the cancellation check that the connection failure below gets.
  if (sent == 0) {
    Report(app, lockFlag, "Cannot close SPPFT session", "Error encrypting SPPFT DC HDR");
  } else if (sent < 0 && !CurrentThreadCancelRequested()) {
    Report(app, lockFlag, "Error closing SPPFT session");
  }
  return sent;
}

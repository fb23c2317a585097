/*
 * Sends the opening header of the log-on and reads two server packets, the banner before the
 * authentication and the UP record after it. Both reads take the same path: receive a block
 * header, check its length, receive the data, then check the contents. Each step returns 1 to go
 * on or -1 to give up, and the connection is the one in the peer's handle, which must be set
 * before the first step.
 */
#include "sessions/chatroom/room_logon.h"

#include <cstring>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/chatroom/room_wire.h"
#include "sessions/chatroom/up_record.h"
#include "support/net/socket.h"
#include "support/text/shown_text.h"
#include "support/threads/cancellation.h"

namespace {

// A socket failure behind the peer's prefix, unless the worker is going away.
int SocketFailed(AppGlobals& app, int lockFlag, vqSocket& socket, const PeerSession& peer,
                 const char* text) {
  // A cancel closes the connection under a waiting read, so the failure that follows is expected
  // and stays unreported. The result is -1 either way, which lets callers return it directly.
  if (!CurrentThreadCancelRequested()) ReportPeerSocketError(app, lockFlag, socket, &peer, text, 1);
  return -1;
}

// Handle and time-out are loaded anew for each read, so a handle that a cancel has set to -1 is
// seen by the next one.
vqSocketError ReceiveHeader(vqSocket& socket, const PeerSession& peer, BlockHeader* header) {
  return socket.ReceiveBlockHeader(peer.socketHandle.load(), header, peer.timeoutSeconds.load(),
                                   peer.timeoutMicroseconds.load());
}

vqSocketError ReceiveData(vqSocket& socket, const PeerSession& peer, void* into, size_t capacity,
                          const BlockHeader& header) {
  return socket.ReceiveBlockData(peer.socketHandle.load(), into, capacity, header,
                                 peer.timeoutSeconds.load(), peer.timeoutMicroseconds.load());
}

// The banner's text without its carriage returns, as text (shown_text.h), between two line
// ends.
void ShowBanner(AppGlobals& app, const char* text) {
  vqString banner;
  // Stops at the first NUL, so the caller must have found one. "A\r\nB" comes out as "A\nB".
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at != '\r') banner << *at;
  }
  app.conversation << StreamClear << "\n"
                   << ShownText(banner, ShownTextForm::kLines) << "\n"
                   << StreamFlush;
}

}  // namespace

int SendRoomLogon(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer) {
  BlockHeader header;
  vqSocket::InitBlockHeader(&header, kRoomLogonFirst, kRoomLogonSecond);
  // Length 0 announces that no data block follows this header.
  header.length = 0u;
  if (socket.SendBlockHeader(peer.socketHandle.load(), header) != vqSocketError::kNoError) {
    return SocketFailed(app, lockFlag, socket, peer, "Error sending control SPPCR HDR");
  }
  return 1;
}

int ReadRoomBanner(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer) {
  ReportPeerJoined(app, lockFlag, &peer, "Reading SPPCR warning banner");
  BlockHeader header;
  if (ReceiveHeader(socket, peer, &header) != vqSocketError::kNoError) {
    return SocketFailed(app, lockFlag, socket, peer, "Error receiving SPPCR banner HDR");
  }
  // The socket holds no error here, so the socket form says nothing.
  if (header.length.Get() != kRoomBannerPacketSize) {
    return SocketFailed(app, lockFlag, socket, peer, "Received bad SPPCR banner");
  }
  // The length check above makes this a full packet, so the bytes examined below all come from
  // this banner and not from an earlier log-on that used the same buffer.
  uint8_t* packet = app.roomPacket;
  if (ReceiveData(socket, peer, packet, kRoomPacketSize, header) != vqSocketError::kNoError) {
    return SocketFailed(app, lockFlag, socket, peer, "Error receiving SPPCR banner");
  }

  Report(app, lockFlag, "SPPCR banner received");
  const uint8_t* text = packet + kRoomBannerTextAt;
  // The search covers just the packet's own bytes after the text's start. ShowBanner relies on the
  // NUL found here to end its loop.
  if (std::memchr(text, 0, kRoomBannerPacketSize - kRoomBannerTextAt) == nullptr) {
    Report(app, lockFlag, "SPPCR banner is corrupt");
    return -1;
  }
  if (text[0] != 0) ShowBanner(app, reinterpret_cast<const char*>(text));
  // Checked after the banner is shown, so the user can read the server's text even when its mode
  // is refused.
  if (packet[kRoomBannerAuthModeAt] != kRoomAuthMode) {
    ReportJoined(app, lockFlag, "Auth mode not supported by this client");
    return -1;
  }
  return 1;
}

int ReadUpRecord(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                 SppcrUpRecord* record) {
  constexpr const char* kFailed = "Error receiving SPPCR UP";
  ReportJoined(app, lockFlag, "Reading SPPCR UP");
  // Cleared before the first read, so a failed log-on cannot leave a former session's record
  // behind.
  record->Clear();
  BlockHeader header;
  if (ReceiveHeader(socket, peer, &header) != vqSocketError::kNoError) {
    return SocketFailed(app, lockFlag, socket, peer, kFailed);
  }
  // The letter sits in the second lowest byte of the kind: 0x4C00 shifted by 8 gives 0x4C, 'L'.
  // This comes before the length check because such a frame carries no record to measure.
  if (((header.kind.Get() >> 8) & 0xFF) == static_cast<uint32_t>(kRoomClosedLetter)) {
    ReportJoined(app, lockFlag, "Server closed connection");
    return -1;
  }
  const uint32_t length = header.length.Get();
  // Length 0 is left out here but refused below, so it fails with no socket error set. For
  // example, 5 and 1782 set kBlockSize, 0 does not, and all three return -1.
  if (length != 0 && (length < kUpRecordMinLength || length > kUpRecordSize)) {
    // Nothing of it is read: a longer one would not fit, a shorter one would leave the cleared
    // (valid) fields in place of the server's.
    socket.SetLastError(vqSocketError::kBlockSize);
  }
  if (length < kUpRecordMinLength || length > kUpRecordSize) {
    return SocketFailed(app, lockFlag, socket, peer, kFailed);
  }
  // A record of 8 to 1780 bytes is accepted too, and the rest of the structure then keeps its
  // cleared values.
  if (ReceiveData(socket, peer, record->bytes, kUpRecordSize, header) != vqSocketError::kNoError) {
    return SocketFailed(app, lockFlag, socket, peer, kFailed);
  }
  if (!record->IsValid()) {
    ReportJoined(app, lockFlag, "Received bad SPPCR UP");
    return -1;
  }
  return 1;
}

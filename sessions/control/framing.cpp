#include "sessions/control/framing.h"

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/control/cscr_link.h"
#include "support/net/socket.h"
#include "support/threads/cancellation.h"
#include "support/threads/mutex_lock.h"

namespace {

// "<what><name><suffix>", e.g. "Error receiving SPPC TK block".
vqString Labelled(const char* what, const char* name, const char* suffix) {
  vqString text;
  text << what << (name != nullptr ? name : "") << suffix;
  return text;
}

// Reports a failed transfer unless the calling worker is being cancelled. `code` is what the
// transfer returned: it is put back as the socket's last error just before the report, since a
// thread sending on the same socket may have overwritten it meanwhile.
void ReportTransferFailure(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                           vqSocketError code, const vqString& text) {
  if (CurrentThreadCancelRequested()) return;
  socket.SetLastError(code);
  ReportPeerSocketError(app, lockFlag, socket, &peer, text.c_str(), 1);
}

// The send lock could not be had: only a cancelled worker gets here in practice.
void ReportNoSendLock(AppGlobals& app, int lockFlag, PeerSession& peer, const vqString& text) {
  if (CurrentThreadCancelRequested()) return;
  Report(app, lockFlag, text.c_str(), MutexErrorText(peer.sendMutex.LastError()));
}

struct Wait {
  int seconds;
  int microseconds;
};

Wait ReceiveWait(const AppGlobals& app, const PeerSession& peer, int fixedTimeout) {
  if (fixedTimeout) {
    const int ms = app.waits.receiveIdleMs.load();
    return {ms / 1000, (ms % 1000) * 1000};
  }
  return {peer.timeoutSeconds.load(), static_cast<int>(peer.timeoutMicroseconds.load())};
}

}  // namespace

int ReceiveFramedMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                         const char* name, vqByteBuffer* out, const char* notice,
                         int fixedTimeout, uint32_t maxPayload, std::optional<int64_t> deadlineMs) {
  out->Clear();
  const int handle = peer.socketHandle.load();
  const Wait wait = ReceiveWait(app, peer, fixedTimeout);
  // The link reads a frame as the socket does; with a deadline it also bounds the whole read.
  CscrLink link(socket, handle, deadlineMs);

  BlockHeader frame;
  vqSocketError code = link.ReceiveHeader(&frame, {wait.seconds, wait.microseconds});
  if (code != vqSocketError::kNoError) {
    ReportTransferFailure(app, lockFlag, socket, peer, code,
                          Labelled("Error receiving ", name, " control HDR"));
    return -1;
  }
  peer.bytesReceived += kBlockHeaderSize;

  const uint32_t length = frame.length.Get();
  if (length == 0) {
    EmitPeerLine(app, lockFlag, &peer,
                 notice != nullptr ? vqString(notice)
                                   : Labelled("Submitted bad ", name, " request"));
    return 0;
  }
  if (length > maxPayload) {
    // Refused before a byte of it is read or a buffer is sized from it.
    ReportTransferFailure(app, lockFlag, socket, peer, vqSocketError::kBlockSize,
                          Labelled("Error receiving ", name, " block"));
    return -1;
  }
  if (out->Allocate(length) == nullptr) {
    if (!CurrentThreadCancelRequested()) {
      Report(app, lockFlag, Labelled("Error receiving ", name, " block").c_str(),
             "System is out of memory");
    }
    out->Clear();
    return -1;
  }
  code = link.ReceiveData(out->Data(), length, frame, {wait.seconds, wait.microseconds});
  if (code != vqSocketError::kNoError) {
    out->Clear();
    ReportTransferFailure(app, lockFlag, socket, peer, code,
                          Labelled("Error receiving ", name, " block"));
    return -1;
  }
  peer.bytesReceived += length;
  return 1;
}

int SendFramedMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      const char* name, const vqByteBuffer& buffer) {
  vqMutexLock hold(peer.sendMutex);
  if (!hold.Held()) {
    ReportNoSendLock(app, lockFlag, peer, Labelled("Error sending ", name, " block"));
    return -1;
  }
  const vqSocketError code =
      socket.SendBlock(peer.socketHandle.load(), buffer.Data(), buffer.Length());
  if (code != vqSocketError::kNoError) {
    ReportTransferFailure(app, lockFlag, socket, peer, code,
                          Labelled("Error sending ", name, " block"));
    return -1;
  }
  peer.bytesSent += kBlockHeaderSize + uint64_t{buffer.Length()};
  return 1;
}

int ReceiveRawData(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const char* name, uint32_t length, vqByteBuffer* out, uint32_t maxLength) {
  out->Clear();
  if (length == 0) return -1;
  if (length > maxLength) {
    ReportTransferFailure(app, lockFlag, socket, peer, vqSocketError::kBlockSize,
                          Labelled("Error receiving ", name, " data"));
    return 0;
  }
  if (out->Allocate(length) == nullptr) {
    if (!CurrentThreadCancelRequested()) {
      Report(app, lockFlag, Labelled("Error receiving ", name, " data").c_str(),
             "System is out of memory");
    }
    out->Clear();
    return 0;
  }
  // The raw bytes are read as a block's data: that read reports a short count as kBlockSize and
  // hands back its own failure code, which the socket's shared last error might not keep.
  BlockHeader raw;
  raw.length = length;
  const vqSocketError code =
      socket.ReceiveBlockData(peer.socketHandle.load(), out->Data(), length, raw,
                              peer.timeoutSeconds.load(),
                              static_cast<int>(peer.timeoutMicroseconds.load()));
  if (code != vqSocketError::kNoError) {
    const int64_t arrived = socket.BytesReceived();
    if (arrived > 0) peer.bytesReceived += static_cast<uint64_t>(arrived);
    out->Clear();
    ReportTransferFailure(app, lockFlag, socket, peer, code,
                          Labelled("Error receiving ", name, " data"));
    return 0;
  }
  peer.bytesReceived += length;
  return 1;
}

int SendRawData(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                const char* name, const vqByteBuffer& buffer) {
  vqMutexLock hold(peer.sendMutex);
  if (!hold.Held()) {
    ReportNoSendLock(app, lockFlag, peer, Labelled("Error sending ", name, " data"));
    return -1;
  }
  if (socket.Send(peer.socketHandle.load(), buffer.Data(), buffer.Length()) < 0) {
    ReportTransferFailure(app, lockFlag, socket, peer, vqSocketError::kTransmitFailed,
                          Labelled("Error sending ", name, " data"));
    return -1;
  }
  peer.bytesSent += buffer.Length();
  return 1;
}

#include "sessions/control/control_message.h"

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/control/control_header.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/threads/cancellation.h"
#include "support/threads/mutex_lock.h"

int SendControlMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                       const char* name, char letter, uint32_t value, const uint8_t* body,
                       uint32_t length, ControlSendFailure* failure) {
  ControlSendFailure noted;
  ControlSendFailure& outcome = failure != nullptr ? *failure : noted;
  outcome = ControlSendFailure();
  ControlHeader header;
  header.Build(app.CopyShared(app.screenName).c_str(), letter, value);
  // The body is compressed first: the header carries its sealed length. It is enciphered only
  // after the header went out, so that the partner opens the header meanwhile.
  const SealSettings settings = SealSettingsOf(app);
  SealDraft bodyDraft;
  if (body != nullptr) {
    if (DraftSeal(app, lockFlag, settings, body, length, &bodyDraft, &outcome.cipher) != 1) {
      outcome.step = ControlSendStep::kSealBody;
      return 0;
    }
    header.value = bodyDraft.sealedLength;
  }
  vqByteBuffer sealedHeader;
  if (EncryptControlHeader(app, lockFlag, settings, header, &sealedHeader, &outcome.cipher) != 1) {
    outcome.step = ControlSendStep::kSealHeader;
    return 0;
  }

  // One message on the wire at a time: the frame and its body go out under one hold.
  outcome.step = ControlSendStep::kSend;
  vqMutexLock hold(peer.sendMutex);
  if (!hold.Held()) {
    if (!CurrentThreadCancelRequested()) {
      vqString text;
      text << "Error sending " << (name != nullptr ? name : "") << " block";
      Report(app, lockFlag, text.c_str(), MutexErrorText(peer.sendMutex.LastError()));
    }
    return -1;
  }
  if (SendFramedMessage(app, lockFlag, socket, peer, name, sealedHeader) != 1) return -1;
  if (body != nullptr) {
    // Only memory can fail here (the draft proved mode and key), and the header is out: the
    // message cannot be completed, which is a broken connection, not a refused seal.
    vqByteBuffer sealedBody;
    if (FinishSeal(app, lockFlag, settings, &bodyDraft, &sealedBody, &outcome.cipher) != 1) {
      return -1;
    }
    if (SendRawData(app, lockFlag, socket, peer, name, sealedBody) != 1) return -1;
  }
  outcome.step = ControlSendStep::kNone;
  return 1;
}

int SendDisconnectRequest(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer) {
  Report(app, lockFlag, "Sending SPPC DC request");
  const int sent = SendControlMessage(app, lockFlag, socket, peer, "SSPC DC", 'D', 0, nullptr, 0);
  if (sent == 0) {
    Report(app, lockFlag, "Cannot disconnect SPPC client", "Error encrypting SPPC DC HDR");
  } else if (sent < 0 && !CurrentThreadCancelRequested()) {
    Report(app, lockFlag, "Error disconnection SPPC client");
  }
  return sent;
}

/*
 * Fits the shared connecting exchange to the chatroom: a table of report texts and a set of
 * options go to CscrConnectWith, which runs the frames. Two callbacks tie that exchange to the
 * stored password: one opens the sealed blob when the key is asked for, the other seals the
 * accepted key and puts it in the blob's place. The peer's handle and time-out must be set before
 * the options are built, because they are copied then.
 */
#include "sessions/chatroom/room_auth.h"

#include <utility>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "app/sealed_string.h"
#include "support/net/socket.h"
#include "support/text/wipe_on_exit.h"

// Spellings as the chatroom users have always seen them.
const CscrConnectTexts kRoomConnectTexts = {
    "Client authentication required",
    "Client auth failed cannot start session auth",
    "Error receiving session cert from server",
    "Bad client session cert",
    "Error generating session cert",
    "Error sending client cert to server",
    "Error receiving control HDR",
    "Client auth failed bad session certificate",
    "Client auth failed server closed connection",
    "Client auth failed server reported error",
    "Error generating user cert",
    "Error sending AUTH HDR to server",
    "Client auth failed bad username or password",
    "Client auth failed user account disabled",
    "Client auth failed user account unavailable",
    "Error generating password cert",
    "Error closing password change session",
    "Error sending password cert to server",
    "Error receiving password from server",
    "Server unable to accept user password",
    "Error receiving passowrd cert from server",
    "Server cert is not valid bad password cert length",
    "Cannot read server cert",
    "Server cert is not valid bad cert length",
    "Received bad cert from server",
    "Error sending password cert acknowledgment",
    "Error receiving login acknowledgment",
    "Client auth successful",
};

// The result keeps pointers to `peer` and `app`, so it must not outlive either of them. The
// handles and the wait are snapshots: a later change in the peer does not reach options already
// built.
CscrConnectOptions RoomConnectOptions(AppGlobals& app, const vqSocket& socket,
                                      const PeerSession& peer, const CscrSources& sources) {
  CscrConnectOptions options;
  options.startHandle = socket.Handle();
  options.handle = peer.socketHandle.load();
  options.waitSeconds = peer.timeoutSeconds.load();
  options.waitMicroseconds = 0;
  options.socketFormPeer = &peer;
  const vqString userName = app.CopyShared(app.roomUserName);
  options.userName = userName.c_str();  // up to its terminator
  options.texts = &kRoomConnectTexts;
  options.sources = sources;
  AppGlobals* owner = &app;
  constexpr int lockFlag = 1;  // both run on the chatroom client's thread
  options.pcertKey = [owner](vqString* key) {
    // Works on a copy of the blob, which the guard wipes whether the password opens or not.
    vqByteBuffer blob = owner->CopyShared(owner->roomPassword);
    WipeOnExit wipeBlob(&blob);
    const vqCipherError code = OpenSealedString(key, blob.Data(), blob.Length());
    if (code == vqCipherError::kOk) return true;
    Report(*owner, lockFlag, "Error decrypting stored user password", CipherErrorName(code));
    return false;
  };
  // Runs once the server has accepted the key, so returning false here fails a log-on that the
  // server itself granted.
  options.afterAccepted = [owner](const vqString& key) {
    vqString plain(key);  // SealString wipes what it is given
    vqByteBuffer fresh;
    WipeOnExit wipeFresh(&fresh);
    const vqCipherError code = SealString(&plain, &fresh);
    if (code != vqCipherError::kOk) {
      Report(*owner, lockFlag, "Error storing encrypted password", CipherErrorName(code));
      return false;
    }
    owner->SetShared(owner->roomPassword, std::move(fresh));
    return true;
  };
  return options;
}

// `lockFlag` serves the exchange's own reports only. The two callbacks keep their fixed 1, so a
// call from a thread that needs another flag would have to change both places.
int AuthenticateToChatRoom(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                           const CscrSources& sources) {
  return CscrConnectWith(app, lockFlag, socket, peer,
                         RoomConnectOptions(app, socket, peer, sources));
}

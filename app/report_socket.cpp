// Reporting a socket's last error, plain or behind a peer's prefix.
#include "app/peer_session.h"
#include "app/report.h"
#include "support/net/socket.h"

// Returns 1 whenever the socket holds an error, even with reportFlag at 0, which only silences the
// report.
int ReportSocketStatus(AppGlobals& app, int lockFlag, const vqSocket& socket, const char* text,
                       int reportFlag) {
  const int code = static_cast<int>(socket.LastError());
  if (code == 0) return 0;
  if (reportFlag) {
    const char* errorText = SocketErrorText(code);
    if (text != nullptr) {
      Report(app, lockFlag, text, errorText);
    } else {
      ReportJoined(app, lockFlag, errorText);
    }
  }
  return 1;
}

int ReportPeerSocketError(AppGlobals& app, int lockFlag, const vqSocket& socket,
                          const PeerSession* peer, const char* text, int reportFlag) {
  // The prefix needs both a peer and a text; a null text goes on unchanged, and the plain form
  // then reports the error words alone.
  if (text == nullptr || peer == nullptr) {
    return ReportSocketStatus(app, lockFlag, socket, text, reportFlag);
  }
  // The named local keeps the joined text alive until the call that reads line.c_str() returns.
  vqString line = PeerPrefix(peer->UserName(), peer->Address(), peer->peerPort.load());
  line << text;
  return ReportSocketStatus(app, lockFlag, socket, line.c_str(), reportFlag);
}

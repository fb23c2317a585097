// CscrReporter: how one side of the authentication exchange tells the user what happened, in the
// forms its texts take: a plain or peer-prefixed line, two lines, a text with the cipher code's
// text below it, or a text with the socket's error text below it (the socket form).
//
// A worker that is being cancelled reports nothing: it is going away, and its canceller reports.
//
// Thread safety: the thread that runs the exchange.
#pragma once

#include "app/held_reports.h"
#include "support/crypto/cipher_error.h"
#include "support/net/socket.h"

class AppGlobals;
class PeerSession;

class CscrReporter {
 public:
  // `peer`, when set, puts its prefix before every line (the accepting side). `socketFormPeer`,
  // when set, puts its prefix before the socket form's text alone (the chatroom log-on).
  CscrReporter(AppGlobals& app, int lockFlag, vqSocket& socket, const PeerSession* peer,
               const PeerSession* socketFormPeer)
      : app_(app), lockFlag_(lockFlag), socket_(socket), peer_(peer),
        socketFormPeer_(socketFormPeer) {}

  // From now on every report is composed (stamped) and kept in `*held` instead of told; null
  // tells again. A socket failure's code still becomes the socket's last error.
  void HoldIn(HeldReports* held) { held_ = held; }
  // Tells what is held and holds no more (a cancelled worker tells nothing).
  void TellHeld();
  // One line (ReportJoined or ReportPeerJoined).
  void Line(const char* text);
  // Two lines (Report or ReportPeer).
  void Lines(const char* first, const char* second);
  // `text` and the cipher code's text (CipherErrorName) as two lines.
  void CipherFailure(const char* text, vqCipherError code);
  // The socket form: `text` and the text of `code`, which becomes the socket's last error first;
  // nothing for kNoError.
  void SocketFailure(const char* text, vqSocketError code);

 private:
  AppGlobals& app_;
  int lockFlag_;
  vqSocket& socket_;
  const PeerSession* peer_;
  const PeerSession* socketFormPeer_;
  HeldReports* held_ = nullptr;
};

#include "sessions/control/cscr_report.h"

#include "app/report.h"
#include "support/threads/cancellation.h"

void CscrReporter::Line(const char* text) {
  if (held_ || CurrentThreadCancelRequested()) return;
  if (peer_ != nullptr) {
    ReportPeerJoined(app_, lockFlag_, peer_, text);
  } else {
    ReportJoined(app_, lockFlag_, text);
  }
}

void CscrReporter::Lines(const char* first, const char* second) {
  if (held_ || CurrentThreadCancelRequested()) return;
  if (peer_ != nullptr) {
    ReportPeer(app_, lockFlag_, peer_, first, second);
  } else {
    Report(app_, lockFlag_, first, second);
  }
}

void CscrReporter::CipherFailure(const char* text, vqCipherError code) {
  Lines(text, CipherErrorName(code));
}

void CscrReporter::SocketFailure(const char* text, vqSocketError code) {
  if (CurrentThreadCancelRequested()) return;
  socket_.SetLastError(code);
  if (held_) return;
  const PeerSession* prefix = peer_ != nullptr ? peer_ : socketFormPeer_;
  if (prefix != nullptr) {
    ReportPeerSocketError(app_, lockFlag_, socket_, prefix, text, 1);
  } else {
    ReportSocketStatus(app_, lockFlag_, socket_, text, 1);
  }
}

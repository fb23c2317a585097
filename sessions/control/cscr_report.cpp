/*
 * Sends each report one of three ways: into the held list if one is set, else to the peer form,
 * else to the plain form. Holding therefore changes when a report is told, while its prefix is
 * still fixed as it is composed. Cancellation is checked before anything is composed or told.
 */
#include "sessions/control/cscr_report.h"

#include "app/report.h"
#include "support/threads/cancellation.h"

namespace {

// A null peer gives an empty prefix, so held reports need no separate plain case.
vqString PrefixOf(const PeerSession* peer) {
  return peer != nullptr ? PeerPrefixOf(*peer) : vqString();
}

}  // namespace

void CscrReporter::Line(const char* text) {
  if (CurrentThreadCancelRequested()) return;
  if (held_ != nullptr) {
    held_->Add(ComposeReport(app_, PrefixOf(peer_), text));
  } else if (peer_ != nullptr) {
    ReportPeerJoined(app_, lockFlag_, peer_, text);
  } else {
    ReportJoined(app_, lockFlag_, text);
  }
}

void CscrReporter::Lines(const char* first, const char* second) {
  if (CurrentThreadCancelRequested()) return;
  if (held_ != nullptr) {
    held_->Add(ComposeReport(app_, PrefixOf(peer_), first, second));
  } else if (peer_ != nullptr) {
    ReportPeer(app_, lockFlag_, peer_, first, second);
  } else {
    Report(app_, lockFlag_, first, second);
  }
}

void CscrReporter::TellHeld() {
  HeldReports* held = held_;
  // Cleared even when the worker is cancelled, so later reports no longer go to the list.
  held_ = nullptr;
  if (held != nullptr && !CurrentThreadCancelRequested()) held->Tell(app_, lockFlag_);
}

void CscrReporter::CipherFailure(const char* text, vqCipherError code) {
  Lines(text, CipherErrorName(code));
}

void CscrReporter::SocketFailure(const char* text, vqSocketError code) {
  if (CurrentThreadCancelRequested()) return;
  // Set before the branches because the told forms are given the socket, not the code. A cancelled
  // worker has already returned and leaves the last error alone.
  socket_.SetLastError(code);
  const PeerSession* prefix = peer_ != nullptr ? peer_ : socketFormPeer_;
  if (held_ != nullptr) {
    // As ReportPeerSocketError composes it: the prefix before `text` alone.
    if (code == vqSocketError::kNoError) return;
    vqString first = PrefixOf(prefix);
    first << text;
    held_->Add(ComposeReport(app_, vqString(), first.c_str(), SocketErrorText(code)));
  } else if (prefix != nullptr) {
    ReportPeerSocketError(app_, lockFlag_, socket_, prefix, text, 1);
  } else {
    ReportSocketStatus(app_, lockFlag_, socket_, text, 1);
  }
}

// Stamping, joining and the peer forms of the Report family.
#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "support/files/time_stamp.h"

namespace {

constexpr const char* kLineBreak = "\r\n";

// `prefix` and `line` behind the current stamp; an empty line stays empty.
void StampWithPrefix(const AppGlobals& app, vqString& line, const vqString& prefix) {
  // Leaving before the stamp lets a caller put a blank line into a report: neither time nor prefix
  // is added.
  if (line.IsEmpty()) return;
  vqTimeStamp stamp;
  vqString stamped(stamp.FormatShort(ReadClock(app.clockSource.load())));
  // With prefix "ann@host 5000 " and line "hello" this gives "Dec 09 10:16:24: ann@host 5000
  // hello".
  stamped << ": " << prefix << line;
  line = std::move(stamped);
}

// The peer fields a report shows, read once per report.
struct PeerView {
  vqString userName;
  vqString address;
  int32_t port;
};

PeerView ViewOf(const PeerSession& peer) {
  return PeerView{peer.UserName(), peer.Address(), peer.peerPort.load()};
}

// Stamps each non-null text as a line behind `prefix` and joins them.
vqString ComposeLines(const AppGlobals& app, const vqString& prefix,
                      const char* const (&texts)[3]) {
  vqString report;
  for (int i = 0; i < 3; ++i) {
    if (texts[i] == nullptr) continue;
    vqString line(texts[i]);
    StampWithPrefix(app, line, prefix);
    // The break depends on the index, not on what `report` holds, so texts[0] must be set; the
    // callers check that first. {"a", null, "c"} gives two lines, {"a", "", "c"} three with a
    // blank one in the middle.
    if (i > 0) report << kLineBreak;
    report << line;
  }
  return report;
}

void EmitLines(AppGlobals& app, int lockFlag, const vqString& prefix,
               const char* const (&texts)[3]) {
  // The composed temporary lives until the end of this statement, so its c_str() stays valid for
  // the whole EmitReport call.
  EmitReport(app, lockFlag, ComposeLines(app, prefix, texts).c_str());
}

vqString JoinedLine(const char* text, const char* a, const char* b) {
  vqString line(text);
  // Only null leaves a part out: an empty `a` still adds its space, while "Sent" with null and "x"
  // gives "Sent x".
  if (a != nullptr) line << " " << a;
  if (b != nullptr) line << " " << b;
  return line;
}

}  // namespace

vqString PeerPrefix(const vqString& userName, const vqString& address, int32_t port) {
  vqString prefix;
  // The port -1 that PeerSession::Reset stores ends here, so reports made before a port is set
  // come out as plain lines; port 0 counts as set.
  if (port < 0 || address.IsEmpty()) return prefix;
  if (!userName.IsEmpty()) prefix << PrintableName(userName) << "@";
  prefix << PrintableName(address) << " " << static_cast<int>(port) << " ";
  return prefix;
}

vqString PeerPrefixOf(const PeerSession& peer) {
  const PeerView view = ViewOf(peer);
  return PeerPrefix(view.userName, view.address, view.port);
}

vqString ComposeReport(const AppGlobals& app, const vqString& prefix, const char* text1,
                       const char* text2, const char* text3) {
  if (text1 == nullptr) return vqString();
  return ComposeLines(app, prefix, {text1, text2, text3});
}

void StampLine(const AppGlobals& app, vqString& line) { StampWithPrefix(app, line, vqString()); }

void StampPeerLine(const AppGlobals& app, vqString& line, const vqString& userName,
                   const vqString& address, int32_t port) {
  StampWithPrefix(app, line, PeerPrefix(userName, address, port));
}

int Report(AppGlobals& app, int lockFlag, const char* text1, const char* text2,
           const char* text3) {
  if (text1 == nullptr) return 0;
  // An empty text1 is still emitted, as a blank text without a stamp, and gives 1; EmitLine
  // returns 0 for an empty line.
  EmitLines(app, lockFlag, vqString(), {text1, text2, text3});
  return 1;
}

int ReportPeer(AppGlobals& app, int lockFlag, const PeerSession* peer, const char* text1,
               const char* text2, const char* text3) {
  if (peer == nullptr || text1 == nullptr) return 0;
  // The prefix is built once, so the lines of one report name the same peer even when a setter
  // runs meanwhile; only the stamp is read per line.
  EmitLines(app, lockFlag, PeerPrefixOf(*peer), {text1, text2, text3});
  return 1;
}

int ReportJoined(AppGlobals& app, int lockFlag, const char* text, const char* a, const char* b) {
  if (text == nullptr) return 0;
  return EmitLine(app, lockFlag, JoinedLine(text, a, b));
}

int ReportPeerJoined(AppGlobals& app, int lockFlag, const PeerSession* peer, const char* text,
                     const char* a, const char* b) {
  if (text == nullptr || peer == nullptr) return 0;
  return EmitPeerLine(app, lockFlag, peer, JoinedLine(text, a, b));
}

int EmitLine(AppGlobals& app, int lockFlag, vqString line) {
  if (line.IsEmpty()) return 0;
  StampLine(app, line);
  EmitReport(app, lockFlag, line.c_str());
  // 1 means the line was handed on: EmitReport returns nothing, so a failed log write does not
  // show here.
  return 1;
}

int EmitPeerLine(AppGlobals& app, int lockFlag, const PeerSession* peer, vqString line) {
  if (peer == nullptr || line.IsEmpty()) return 0;
  const PeerView view = ViewOf(*peer);
  StampPeerLine(app, line, view.userName, view.address, view.port);
  EmitReport(app, lockFlag, line.c_str());
  return 1;
}

// The Report family: how the application core and the sessions tell the user what they do. A
// report is one or more time-stamped lines, joined with "\r\n" (nothing after the last). It goes
// to the status window (through AppGlobals::windows, while statusOutputEnabled is set; dropped
// while there are no windows) and, while enableLogging is set and a LogFile is held, to the log.
//
// Line forms (the stamp is vqTimeStamp::FormatShort of AppGlobals::clockSource, read anew for
// every line, e.g. "Dec 09 10:16:24"):
//   plain line                        stamp ": " text
//   peer line                         stamp ": " user "@" address " " port " " text
//   peer line, user name empty        stamp ": " address " " port " " text
//   peer line, port < 0 or no address as a plain line
// An empty line stays empty, without a stamp. The peer's user name and address are chosen by the
// peer: their control bytes are shown as '?' (PrintableName).
//
// The lock flag is the caller's statement of its thread (workers 1, the GUI thread 0); it is only
// handed on to the status window.
//
// Thread safety: every function may be called from any thread at any time. Stamping and joining
// work on the caller's own strings; the log is written under AppGlobals::logLock's mutex.
#pragma once

#include <cstdint>

#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;
class vqSocket;

// The lock flags: a worker thread's, and the GUI thread's.
inline constexpr int kWorkerLock = 1;
inline constexpr int kGuiLock = 0;

// 0 when text1 is null (nothing reported). Otherwise each non-null text becomes a plain line
// (text1, text2, text3 in that order), the lines joined go to EmitReport; returns 1.
int Report(AppGlobals& app, int lockFlag, const char* text1, const char* text2 = nullptr,
           const char* text3 = nullptr);

// As Report with peer lines of `peer`; 0 when peer or text1 is null.
int ReportPeer(AppGlobals& app, int lockFlag, const PeerSession* peer, const char* text1,
               const char* text2 = nullptr, const char* text3 = nullptr);

// One line: text, then " " and a when a is set, then " " and b when b is set; handed to EmitLine,
// whose result it returns. 0 when text is null.
int ReportJoined(AppGlobals& app, int lockFlag, const char* text, const char* a = nullptr,
                 const char* b = nullptr);

// The same joined line as a peer line (EmitPeerLine); 0 when text or peer is null.
int ReportPeerJoined(AppGlobals& app, int lockFlag, const PeerSession* peer, const char* text,
                     const char* a = nullptr, const char* b = nullptr);

// The report that Report (an empty `prefix`) or ReportPeer (the peer's PeerPrefix) would emit
// now, stamped and joined but not emitted: EmitReport tells it later with the times it has now.
// Empty when text1 is null.
vqString ComposeReport(const AppGlobals& app, const vqString& prefix, const char* text1,
                       const char* text2 = nullptr, const char* text3 = nullptr);

// The peer's prefix as its reports show it now (PeerPrefix of its user name, address and port).
vqString PeerPrefixOf(const PeerSession& peer);

// Stamps `line` as a plain line and hands it to EmitReport; 1. 0 when the line is empty.
int EmitLine(AppGlobals& app, int lockFlag, vqString line);

// Stamps `line` as a peer line of `peer` and hands it to EmitReport; 1. 0 when peer is null or
// the line is empty.
int EmitPeerLine(AppGlobals& app, int lockFlag, const PeerSession* peer, vqString line);

// `line` becomes its plain form in place; an empty line stays as it is.
void StampLine(const AppGlobals& app, vqString& line);

// `line` becomes its peer form in place (the plain form when port < 0 or address is empty); an
// empty line stays as it is. userName and address are shown through PrintableName.
void StampPeerLine(const AppGlobals& app, vqString& line, const vqString& userName,
                   const vqString& address, int32_t port);

// The prefix of a peer line after the stamp: user "@" address " " port " ", or address " " port
// " " when userName is empty, both names through PrintableName; empty when port < 0 or address
// is empty.
vqString PeerPrefix(const vqString& userName, const vqString& address, int32_t port);

// 0 when `socket`'s last error is 0 (nothing reported). Otherwise 1, and when reportFlag is set
// the error is reported: with `text` as Report(text, the error's text), without as
// ReportJoined(the error's text).
int ReportSocketStatus(AppGlobals& app, int lockFlag, const vqSocket& socket, const char* text,
                       int reportFlag);

// ReportSocketStatus with `text` behind the peer's prefix (PeerPrefix; the text unchanged when
// the prefix is empty or peer is null); a null text stays null. Returns its result.
int ReportPeerSocketError(AppGlobals& app, int lockFlag, const vqSocket& socket,
                          const PeerSession* peer, const char* text, int reportFlag);

// Nothing when a is null; otherwise StatusWindowWrite and LogWrite of a, b and c.
void EmitReport(AppGlobals& app, int lockFlag, const char* a, const char* b = nullptr,
                const char* c = nullptr);

// While statusOutputEnabled is set and the windows exist: a, b and c (those set) as one text to
// AppendStatusWindowLine(text, lockFlag != 0, newlineFirst 1). Nothing when a is null.
void StatusWindowWrite(AppGlobals& app, int lockFlag, const char* a, const char* b = nullptr,
                       const char* c = nullptr);

// While enableLogging is set and a LogFile is held: "\r\n", a, b and c (those set) as one piece,
// written and (unless logNoFlush) written back to the file at once, so a report that returned is
// in the file even if the process dies right after. Holds logLock's mutex for the whole write;
// waits for it as long as it takes. Returns 1 when the report reached the log; 0 when a is null,
// logging is off, no LogFile is held, the calling worker is being cancelled (it gets no lock), or
// the write failed (a report the file refuses waits in the LogFile, up to its bound, for the file
// to take reports again: LogFile's invariant 3). The first failure after a working write puts one
// line "Cannot write to log file " + path into the status window (never into the log; lockFlag is
// handed on there).
int LogWrite(AppGlobals& app, int lockFlag, const char* a, const char* b = nullptr,
             const char* c = nullptr);

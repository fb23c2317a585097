// The authentication exchange that opens every new chat and file-transfer connection, both sides.
// The bytes are in FORMAT.md; the messages in order:
//
//    1 connecting -> accepting  control frame 'W' (start)
//    2 accepting  -> connecting session certificate (1282-byte data block)
//    3 connecting -> accepting  the same plain bytes in a certificate of its own (1282)
//    4 accepting  -> connecting 'W' (accepted) or 't' (bad certificate)
//    5 connecting -> accepting  authentication block with the sealed user name (770)
//    6 accepting  -> connecting 'W' or 'B' (refused)
//    7 connecting -> accepting  password certificate: a 128-byte challenge sealed under the
//                               session key in mode 3 (157)
//    8 accepting  -> connecting the challenge opened and sealed anew under its own key (157), or a
//                               zero-length notice
//    9 connecting -> accepting  acknowledgement: a header alone whose length field is 770, or a
//                               zero-length notice
//   10 accepting  -> connecting 'W'; both sides report "CSCR auth successful"
//
// Certificates carry their own key material: stages 1 and 2 prove nothing secret. Only the
// password certificate shows that both ends hold the same session key.
//
// Each call reports every step that fails (the status window and the log, through the Report
// family) and leaves the connection open: the caller closes it on any result but 1. A worker that
// is cancelled while it waits returns at once with a failure and reports nothing more. Every key
// copy, opened certificate, kept plain block and challenge is wiped on every path.
//
// Thread safety: one exchange per connection, run by the thread that owns it. The session key and
// the screen name are copied from AppGlobals once (under its text lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/clock_source.h"
#include "support/crypto/random_pool.h"
#include "support/text/vq_string.h"

class AppGlobals;
class HeldReports;
class PeerSession;
class vqSocket;

// Where an exchange takes its unpredictable bytes, its counter readings and its time. The defaults
// are the system's; tests fix them to make a whole exchange repeatable.
struct CscrSources {
  // Salts, random blocks, certificate passwords and challenge (through a RandomPool).
  vqEntropySource random = EntropyCallback;
  // The 8-byte counter fields: the start of each certificate password, of the challenge and of
  // the authentication block's second and third fields.
  vqEntropySource counter = PerformanceCounterEntropy;
  // The time in the session certificate and the peer's authentication time; null: the program's
  // clock (AppGlobals::clockSource).
  ClockSource clock = nullptr;
};

// ---- Accepting side ----

// What a user check says of the user name the connecting side sealed.
struct CscrUserVerdict {
  CscrUserVerdict() = default;
  CscrUserVerdict(CscrUserVerdict&&) = default;
  CscrUserVerdict& operator=(CscrUserVerdict&&) = default;
  ~CscrUserVerdict() {
    if (key) key->Reset(true);
  }

  // 0: go on. 'B' (bad user name or password), 'd' (account disabled), 'u' (account unavailable)
  // or 'L' (closed): sent in place of the 'W' that answers the user name, and the exchange fails.
  char refusal = 0;
  // The key the password certificate is opened and sealed anew with; without one, the session key.
  std::optional<vqString> key;
};

struct CscrAcceptOptions {
  // Called with the opened user name (its bytes as sealed) once it has been stored. Null: every
  // name goes on under the session key.
  std::function<CscrUserVerdict(const vqString& userName)> userCheck;
  // A MonotonicClockMs() time by which the whole exchange must be over: every wait is bounded by
  // the time left, so one silent or slow client cannot hold the caller longer. None: each wait is
  // bounded by its own time-out only.
  std::optional<int64_t> deadlineMs;
  // A MonotonicClockMs() time by which the connecting side must have proven that it holds the key
  // (its password certificate opened), when earlier than `deadlineMs`: every wait before that is
  // bounded by it, so a caller that connects and then trickles, stalls or sends nothing is let go
  // soon, whatever time the rest of the exchange may take. None: bounded as every other wait.
  std::optional<int64_t> keyProofDeadlineMs;
  // Called once the password certificate has opened under the key, before anything more is sent;
  // false ends the exchange there (result 0, nothing sent or reported). Null: the exchange goes on.
  std::function<bool()> keyProven;
  // Where every report before the key is proven is kept (composed when it happened) instead of
  // told, "CSCR auth required" first: told from there once the key is proven (after
  // `keyProven`), kept there when the exchange ends before, for the caller to tell in full or
  // only count. Null: everything is told as it happens.
  HeldReports* heldUntilKeyProven = nullptr;
  CscrSources sources;
};

// Runs the accepting side on the connection `peer` holds (its socket handle), through `socket`'s
// block layer. Reads the peer's address, port and time-out; writes its user name (the name the
// connecting side sealed, control characters shown as '?') and, on success, its authentication
// time. Waits AppGlobals::authTimeout seconds for each frame, the peer's time-out for the password
// certificate.
// Returns 1 authenticated; 0 failed (reported; the notice of the failed step, if any, was sent).
int CscrAuthAccept(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const CscrAcceptOptions& options = {});

// The accepting side as steps: each reads one block of the connecting side (a header, and the
// data it announces), works on it and answers. A server that watches many connections starts a
// step once its block has come, so that no thread waits on a caller's bytes; CscrAuthAccept runs
// the steps one after the other, each waiting for its block. The steps, their reports and their
// bytes are those of CscrAuthAccept, whatever thread runs each.
//
// Thread safety: one step at a time, on any thread (the state is handed over with the object);
// `peer` and the connection must outlive it.
class CscrAcceptor {
 public:
  CscrAcceptor(AppGlobals& app, int lockFlag, PeerSession& peer, CscrAcceptOptions options);
  ~CscrAcceptor();
  CscrAcceptor(const CscrAcceptor&) = delete;
  CscrAcceptor& operator=(const CscrAcceptor&) = delete;

  enum class StepResult {
    kGoOn,           // the block was answered: the next step reads the next one
    kAuthenticated,  // the exchange is over: the peer is authenticated (as CscrAuthAccept's 1)
    kFailed,         // the exchange failed (reported, as CscrAuthAccept's 0); no step is left
  };
  // Runs the next step through `socket`'s block layer on the peer's connection: its receives wait
  // as CscrAuthAccept's do, and take at once what has come.
  StepResult Step(vqSocket& socket);
  // The most data the next step's block may announce after its header; 0 when it is a header
  // alone.
  uint32_t NextDataCap() const;
  // Whether the next step reads the start frame (the first block).
  bool AtStart() const;
  // Whether the password certificate has opened under the key.
  bool KeyProven() const;
  // The next step's block did not come in time (its caller's deadline passed while it was not
  // read): reported as that step's wait would (the socket form, timed out), and the exchange is
  // over, without a byte read or sent. Through `socket`'s reports, on any thread.
  void TimedOut(vqSocket& socket);

 private:
  class Exchange;
  std::unique_ptr<Exchange> exchange_;
};

// ---- Connecting side ----

// The report texts of the connecting side, in the order of its steps. The chatroom log-on runs the
// same side with texts of its own.
struct CscrConnectTexts {
  const char* required;            // step 0
  const char* cannotStart;         // the start frame was not sent
  const char* receivingSessionCert;
  const char* badSessionCert;      // the session certificate did not open (cipher code)
  const char* generatingSessionCert;
  const char* sendingClientCert;
  const char* receivingControlHeader;
  const char* badCertificate;      // 't'
  const char* serverClosed;        // 'L'
  const char* serverError;         // any other letter
  const char* generatingUserCert;
  const char* sendingAuthHeader;
  const char* badUserOrPassword;   // 'B': result -1
  const char* accountDisabled;     // 'd'
  const char* accountUnavailable;  // 'u'
  const char* generatingPasswordCert;
  const char* closingSession;      // a notice could not be sent
  const char* sendingPcert;
  const char* receivingPcert;      // the answer's header
  const char* unableToAcceptPcert; // a zero-length answer
  const char* receivingPcertData;  // the answer's bytes
  const char* badPcertLength;      // the answer is not as long as the certificate sent
  const char* cannotReadPcert;     // the answer did not open (cipher code)
  const char* badCertLength;       // the answer did not open to 128 bytes
  const char* badPcert;            // the answer is not the challenge
  const char* sendingPcertAck;
  const char* receivingLoginAck;
  const char* successful;
};

// The texts of CscrAuthConnect.
extern const CscrConnectTexts kCscrConnectTexts;

// Everything that makes one connecting side differ from another.
struct CscrConnectOptions {
  int startHandle = -1;  // the start frame goes out on it
  int handle = -1;       // every later frame
  int waitSeconds = 0;   // before each read
  int waitMicroseconds = 0;
  // Socket failures behind this record's prefix (ReportPeerSocketError); null: plain
  // (ReportSocketStatus).
  const PeerSession* socketFormPeer = nullptr;
  // The user name sealed in the authentication block; cut to 158 bytes on a character boundary.
  vqString userName;
  // Puts the key of the password certificate into `*key` just before the certificate is made;
  // false when it cannot (it has reported why; nothing is sent, the result is 0). Null: a copy of
  // AppGlobals::sessionKey.
  std::function<bool(vqString* key)> pcertKey;
  // Runs after the final 'W' with that key, before success is reported; false fails the exchange
  // (it has reported why; the result is 0). Null: nothing.
  std::function<bool(const vqString& key)> afterAccepted;
  const CscrConnectTexts* texts = &kCscrConnectTexts;
  CscrSources sources;
};

// The options of CscrAuthConnect: `socket`'s own handle for every frame (the peer's when the
// socket has handed its connection to `peer`), AppGlobals::authTimeout seconds, plain socket
// reports, AppGlobals::screenName up to its terminator, the session key, kCscrConnectTexts.
CscrConnectOptions CscrAuthConnectOptions(AppGlobals& app, const vqSocket& socket,
                                          const PeerSession& peer);

// Runs the connecting side as `options` say.
// Returns 1 authenticated; 0 failed; -1 the accepting side refused the user name or password
// ('B'). Every failure is reported, except a zero-length session certificate (the socket holds no
// error, so its socket form says nothing).
int CscrConnectWith(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const CscrConnectOptions& options);

// CscrConnectWith(CscrAuthConnectOptions(app, socket, peer)) with `sources`.
int CscrAuthConnect(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const CscrSources& sources = {});

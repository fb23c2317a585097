// ScriptedPeer: either side of the authentication exchange, played frame by frame from the byte
// layouts with the independent pieces of cscr_reference.h (never the program's own blocks or
// crypto), with fault switches that make it depart from the exchange at one chosen message.
//
// Run it on one end of a connection (a thread of its own while the program runs the other side in
// the test's thread). It never closes the descriptor it is given (a kClose fault shuts it down).
// When it stops early (a fault, or an answer it did not expect) it reads what the other side still
// sends until that side closes, so the test sees the other side's last word.
//
// After a completed exchange the connection is ready for what follows it: SendFrame,
// ReceiveFrame and SendBytes work on it (the later tests of the chat protocol use them).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/common/cscr_reference.h"

// The ten messages of the exchange, in order.
enum class CscrMessage : int {
  kNone = 0,
  kStart = 1,    // connecting: 'W'
  kSessionCert,  // accepting: 1282
  kClientCert,   // connecting: 1282
  kCertAnswer,   // accepting: 'W' or 't'
  kAuthBlock,    // connecting: 770
  kNameAnswer,   // accepting: 'W' or 'B', 'L', 'd', 'u'
  kPcert,        // connecting: 157
  kPcertAnswer,  // accepting: 157
  kPcertAck,     // connecting: a header alone, length 770
  kFinal,        // accepting: 'W'
};

// What happens to the faulted message (one this side sends).
enum class FrameFault {
  kNone,
  kSilent,          // nothing is sent from here on
  kClose,           // the connection is shut down instead
  kHalfThenSilent,  // the header and half the payload, then nothing
  kHalfThenClose,   // the header and half the payload, then shut down
  kZeroLength,      // a zero-length frame (kind 'S','V') instead: a notice
  kAnnounce,        // a header announcing `announced` bytes, none of which follow
};

struct CscrScript {
  std::string key = "correct horse";  // of the password certificate and its answer
  std::string name = "scripted";      // the user name the connecting side seals
  CscrMessage faultAt = CscrMessage::kNone;
  FrameFault fault = FrameFault::kNone;
  uint32_t announced = 0;  // kAnnounce
  // Set on the bytes of every control frame's kind this side sends, all but the letter's byte.
  uint32_t kindExtra = 0;
  // A pause before each message this side sends in answer to the other side (every message but
  // the start frame): a peer that paces its steps, or a slow one.
  int pauseBeforeSendMs = 0;
  // The certificate this side sends (session or client) cut to this length.
  std::optional<uint32_t> certLength;

  // ---- Connecting side ----
  char startLetter = 'W';
  Bytes startPayload;              // sent behind the start frame (its length says so)
  bool reflectKeyMaterial = false; // the client certificate carries the session certificate's
  bool otherPlain = false;         // the client certificate seals other plain bytes
  uint32_t authLength = 770;       // the authentication block cut or padded to this length
  uint8_t authMode = 3;
  std::optional<uint32_t> nameLength;  // the n written into the block
  int pcertMode = 3;               // 0: the challenge in plain form
  uint32_t challengeLength = 128;  // the answer must be these bytes sealed anew in mode 3

  // ---- Accepting side ----
  std::string address = "127.0.0.1";  // written into the session certificate
  uint32_t port = 40000;
  uint32_t time = 1700000000;
  char certAnswer = 'W';
  char nameAnswer = 'W';
  char finalAnswer = 'W';
  int answerMode = 3;               // 0: plain form (157 bytes); 1: 149 bytes
  bool answerOtherContent = false;  // the answer opens to other bytes than the challenge

  // Salts, passwords and the challenge from a fixed sequence instead of OpenSSL's generator.
  bool fixedBytes = false;
};

struct CscrOutcome {
  bool completed = false;      // all ten messages went as the exchange says
  CscrMessage reached = CscrMessage::kNone;  // the last message that passed
  char letter = 0;             // the last control letter received
  bool zeroNotice = false;     // a zero-length frame came where a block or answer was due
  bool closed = false;         // the other side closed the connection, or fell silent
  std::string trouble;         // what this side found wrong with the other side's bytes
  Bytes sessionPlain;          // connecting: the opened plain bytes of the session certificate
  Bytes userName;              // accepting: the opened user name
  uint32_t nameLength = 0;     // accepting: the n of the authentication block
  Bytes sent;                  // every byte this side sent, in order
  Bytes received;              // every byte it received
};

class ScriptedPeer {
 public:
  // Borrows `handle`; every wait for the other side lasts at most `waitMs`.
  explicit ScriptedPeer(int handle, int waitMs = 15000) : handle_(handle), waitMs_(waitMs) {}

  CscrOutcome Connect(const CscrScript& script);
  CscrOutcome Accept(const CscrScript& script);

  // ---- After the exchange ----
  bool SendBytes(const Bytes& bytes);
  bool SendFrame(uint32_t kind, const Bytes& payload);
  // A frame header and, when `withPayload` and its length is at most `maxPayload`, its payload.
  // False when the connection closed or nothing came within the wait.
  bool ReceiveFrame(RefFrame* frame, Bytes* payload, bool withPayload = true,
                    uint32_t maxPayload = 1 << 20);
  int Handle() const { return handle_; }
  // True once the script has reached its fault (everything before it was sent): the other side is
  // then waiting, or about to.
  bool Faulted() const { return faulted_.load(); }

 private:
  // Sends one message unless it is the faulted one; false when the script stops here.
  bool SendMessage(CscrMessage message, uint32_t kind, const Bytes& payload,
                   bool headerOnly = false, uint32_t lengthField = 0);
  // Reads frames until the other side closes, noting letters and notices.
  void Drain();
  bool ReceiveExactly(uint8_t* out, size_t length);
  Bytes Fresh(size_t length);
  // The kind of a control frame with `letter`, with the script's kindExtra.
  uint32_t ControlKind(char letter) const;
  // A certificate block, cut as the script says.
  Bytes CertBlock(const RefCertificate& certificate) const;

  // Runs one side's steps with the script and a scratch outcome in place for the helpers.
  CscrOutcome RunScript(const CscrScript& script,
                        CscrOutcome (ScriptedPeer::*steps)(const CscrScript&));
  CscrOutcome ConnectSteps(const CscrScript& script);
  CscrOutcome AcceptSteps(const CscrScript& script);

  int handle_;
  int waitMs_;
  const CscrScript* script_ = nullptr;
  CscrOutcome* outcome_ = nullptr;
  uint8_t nextFixed_ = 1;
  std::atomic<bool> faulted_{false};
};

/*
 * Plays a scripted handshake over a socket from either end, as a straight run of steps. RunScript
 * puts the script and a local outcome in place, and the steps then alternate SendMessage, where a
 * scripted fault can strike, with ReceiveFrame. Bytes in both directions pass through SendBytes
 * and ReceiveExactly, which also record them in the outcome. Wrong content is mostly noted in
 * `trouble` while the steps go on; a failed step ends in Drain, which listens until the other side
 * closes or falls silent.
 */
#include "tests/common/scripted_peer.h"

#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/platform/transfer_fully.h"

namespace {

// The header's bytes followed by the first `bodyBytes` of `body`, to go out as one piece.
Bytes FrameBytes(const RefFrame& frame, const Bytes& body, size_t bodyBytes) {
  Bytes bytes = frame.Encode();
  bytes.insert(bytes.end(), body.begin(), body.begin() + bodyBytes);
  return bytes;
}

}  // namespace

// ---- Transport ----

bool ScriptedPeer::SendBytes(const Bytes& bytes) {
  // `done` is the offset already sent, so a partial send resumes there. Recording inside the step
  // keeps `sent` to what the socket accepted. MSG_NOSIGNAL turns a vanished peer into an error
  // instead of a SIGPIPE that would end the test program.
  const size_t sent = TransferFully(bytes.size(), [&](size_t done) {
    const ssize_t step = ::send(handle_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (step > 0 && outcome_ != nullptr) {
      outcome_->sent.insert(outcome_->sent.end(), bytes.data() + done, bytes.data() + done + step);
    }
    return static_cast<int64_t>(step);
  });
  return sent == bytes.size();
}

// Goes round SendMessage, so it needs no script and no fault or pause applies.
bool ScriptedPeer::SendFrame(uint32_t kind, const Bytes& payload) {
  RefFrame frame;
  frame.length = static_cast<uint32_t>(payload.size());
  frame.kind = kind;
  return SendBytes(FrameBytes(frame, payload, payload.size()));
}

bool ScriptedPeer::ReceiveExactly(uint8_t* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    pollfd ready{handle_, POLLIN, 0};
    // The wait starts anew for each piece and after an interrupting signal, so a peer that
    // trickles bytes can hold this loop longer than waitMs_ in total.
    const int polled = ::poll(&ready, 1, waitMs_);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t step = ::recv(handle_, out + got, length - got, 0);
    if (step < 0 && errno == EINTR) continue;
    // Zero means the other side closed; the caller sees the same false as for silence or an error.
    if (step <= 0) return false;
    if (outcome_ != nullptr) {
      outcome_->received.insert(outcome_->received.end(), out + got, out + got + step);
    }
    got += static_cast<size_t>(step);
  }
  return true;
}

bool ScriptedPeer::ReceiveFrame(RefFrame* frame, Bytes* payload, bool withPayload,
                                uint32_t maxPayload) {
  uint8_t header[20];
  payload->clear();
  if (!ReceiveExactly(header, sizeof header)) return false;
  *frame = RefFrame::Decode(header);
  // Still true with an empty payload when the length is over the limit or the payload was not
  // asked for. Any bytes behind that header stay in the stream, so callers judge by frame->length.
  // Header-only messages depend on this: their length announces bytes that do not follow.
  if (!withPayload || frame->length == 0 || frame->length > maxPayload) return true;
  payload->resize(frame->length);
  return ReceiveExactly(payload->data(), payload->size());
}

Bytes ScriptedPeer::Fresh(size_t length) {
  Bytes bytes(length);
  if (script_ != nullptr && script_->fixedBytes) {
    // The counter runs on across calls and wraps from 255 to 0: asking for 4 and then 2 bytes on a
    // new peer gives 1, 2, 3, 4 and then 5, 6. A second exchange on the same object continues the
    // sequence.
    for (uint8_t& b : bytes) b = nextFixed_++;
  } else if (length > 0) {
    RAND_bytes(bytes.data(), static_cast<int>(length));
  }
  return bytes;
}

uint32_t ScriptedPeer::ControlKind(char letter) const {
  // The mask spares bits 8 to 15, where the letter sits: a kindExtra of 0x00010203 flips only the
  // bits of 0x00010003.
  return RefKind(letter, 'V') ^ (script_->kindExtra & 0xFFFF00FFu);
}

Bytes ScriptedPeer::CertBlock(const RefCertificate& certificate) const {
  Bytes block = RefCertBlock(certificate);
  // A length beyond the block's own pads it with zeros. SendMessage takes the frame length from
  // the result, so header and payload still agree.
  if (script_->certLength) block.resize(*script_->certLength, 0);
  return block;
}

// ---- Faults ----

bool ScriptedPeer::SendMessage(CscrMessage message, uint32_t kind, const Bytes& payload,
                               bool headerOnly, uint32_t lengthField) {
  RefFrame frame;
  frame.kind = kind;
  frame.length = headerOnly ? lengthField : static_cast<uint32_t>(payload.size());
  const Bytes body = headerOnly ? Bytes() : payload;
  if (script_->pauseBeforeSendMs > 0 && message != CscrMessage::kStart) {
    std::this_thread::sleep_for(std::chrono::milliseconds(script_->pauseBeforeSendMs));
  }
  // With faultAt left at kNone no message matches, as the steps do not send a kNone message.
  if (message != script_->faultAt || script_->fault == FrameFault::kNone) {
    if (!SendBytes(FrameBytes(frame, body, body.size()))) {
      outcome_->closed = true;
      return false;
    }
    outcome_->reached = message;
    return true;
  }
  switch (script_->fault) {
    case FrameFault::kNone:
    case FrameFault::kSilent: break;
    // Shutting down leaves the descriptor open for its owner, and the Drain that follows soon
    // meets the end of the stream.
    case FrameFault::kClose: ::shutdown(handle_, SHUT_RDWR); break;
    case FrameFault::kHalfThenSilent:
    case FrameFault::kHalfThenClose: {
      // A 1282-byte certificate stops after 641 bytes. An empty body has no half, so a plain
      // control frame goes out whole.
      SendBytes(FrameBytes(frame, body, body.size() / 2));
      if (script_->fault == FrameFault::kHalfThenClose) ::shutdown(handle_, SHUT_RDWR);
      break;
    }
    case FrameFault::kZeroLength: {
      RefFrame notice;
      notice.kind = kRefDataKind;
      SendBytes(notice.Encode());
      break;
    }
    case FrameFault::kAnnounce: {
      // The message keeps its own kind; just the length is replaced.
      frame.length = script_->announced;
      SendBytes(frame.Encode());
      break;
    }
  }
  // Set after the fault's bytes were handed to the socket, and atomic because a test may poll
  // Faulted() from another thread.
  faulted_ = true;
  return false;
}

void ScriptedPeer::Drain() {
  RefFrame frame;
  Bytes payload;
  // Header-only frames other than notices do not come from the other side here, so every frame
  // with a length is read with its payload.
  while (ReceiveFrame(&frame, &payload, true, 1282)) {
    if (frame.length == 0 && frame.Letter() == 'S') {
      outcome_->zeroNotice = true;
    } else if (frame.length == 0) {
      outcome_->letter = frame.Letter();
    }
  }
  outcome_->closed = true;
}

// ---- The two sides ----

CscrOutcome ScriptedPeer::Connect(const CscrScript& script) {
  return RunScript(script, &ScriptedPeer::ConnectSteps);
}

CscrOutcome ScriptedPeer::Accept(const CscrScript& script) {
  return RunScript(script, &ScriptedPeer::AcceptSteps);
}

CscrOutcome ScriptedPeer::RunScript(const CscrScript& script,
                                    CscrOutcome (ScriptedPeer::*steps)(const CscrScript&)) {
  // SendMessage, ControlKind and CertBlock use script_ without a null check, so they may run only
  // while it is set here. Both pointers are cleared before returning because `outcome` is a local:
  // a later SendFrame or ReceiveFrame would otherwise record into a dead object.
  script_ = &script;
  CscrOutcome outcome;
  outcome_ = &outcome;
  CscrOutcome result = (this->*steps)(script);
  outcome_ = nullptr;
  script_ = nullptr;
  return result;
}

CscrOutcome ScriptedPeer::ConnectSteps(const CscrScript& s) {
  CscrOutcome& out = *outcome_;
  // Draining comes before the copy, so the other side's last letter or notice is part of the
  // result.
  auto stop = [&]() {
    Drain();
    return out;
  };
  RefFrame frame;
  Bytes payload;

  if (!SendMessage(CscrMessage::kStart, ControlKind(s.startLetter), s.startPayload)) return stop();

  // The session certificate.
  if (!ReceiveFrame(&frame, &payload, true, 1282)) return stop();
  if (frame.length == 0) {
    out.zeroNotice = true;
    return stop();
  }
  if (frame.kind != kRefDataKind || frame.length != 1282) out.trouble = "session cert frame";
  const RefCertificate session = RefReadCertBlock(payload);
  std::optional<Bytes> plain = RefOpenCertificate(session);
  if (!plain) {
    out.trouble = "session cert does not open";
    return stop();
  }
  out.sessionPlain = *plain;
  out.reached = CscrMessage::kSessionCert;

  Bytes mine = *plain;
  // One flipped bit gives a certificate that still opens, but to other bytes than the session's.
  if (s.otherPlain) mine[500] ^= 0x01;
  RefCertificate client = RefSealCertificate(Fresh(128), Fresh(16), mine);
  // Replaced after sealing, so the rest of the certificate still belongs to the fresh values.
  // AcceptSteps counts such a repeat as trouble.
  if (s.reflectKeyMaterial) client.keyMaterial = session.keyMaterial;
  if (!SendMessage(CscrMessage::kClientCert, kRefDataKind, CertBlock(client))) return stop();

  if (!ReceiveFrame(&frame, &payload, false)) return stop();
  out.letter = frame.Letter();
  if (frame.length == 0 && frame.Letter() == 'S') out.zeroNotice = true;
  // `reached` moves on only after a 'W': a refusal leaves it at kClientCert, with the refusing
  // letter in `letter`.
  if (out.letter != 'W') return stop();
  out.reached = CscrMessage::kCertAnswer;

  // The user name.
  const RefCertificate name = RefSealCertificate(Fresh(128), Fresh(16), FromText(s.name));
  Bytes auth = RefAuthBlock(name, s.authMode, Fresh(8), s.nameLength);
  auth.resize(s.authLength, 0);
  if (!SendMessage(CscrMessage::kAuthBlock, kRefDataKind, auth)) return stop();
  if (!ReceiveFrame(&frame, &payload, false)) return stop();
  out.letter = frame.Letter();
  if (frame.length == 0 && frame.Letter() == 'S') out.zeroNotice = true;
  if (out.letter != 'W') return stop();
  out.reached = CscrMessage::kNameAnswer;

  // The password certificate.
  const Bytes challenge = Fresh(s.challengeLength);
  const int mode = s.pcertMode;
  // The salt grows with the mode: 8 bytes for mode 1, 16 for mode 3, none for the plain form.
  const Bytes pcert = RefSealBuffer(challenge, s.key, mode, Fresh(mode == 0 ? 0 : 4 * mode + 4));
  if (!SendMessage(CscrMessage::kPcert, kRefDataKind, pcert)) return stop();
  if (!ReceiveFrame(&frame, &payload, true, 1152)) return stop();
  if (frame.length == 0) {
    out.zeroNotice = true;
    return stop();
  }
  std::optional<Bytes> answer = RefOpenBuffer(payload, s.key);
  constexpr size_t kMode3Overhead = 1 + 16 + 2 + 10;  // mode, salt, verifier, tag
  // For the default challenge the length must be 128 + 29 = 157. It is compared before payload[0]
  // is read, so an empty payload is not indexed. A mismatch is noted and the exchange still runs
  // to its end.
  if (!answer || *answer != challenge || payload.size() != challenge.size() + kMode3Overhead ||
      payload[0] != 3) {
    out.trouble = "answer is not the challenge sealed anew in mode 3";
  }
  out.reached = CscrMessage::kPcertAnswer;

  // The acknowledgement: the answer's header with length 770.
  if (!SendMessage(CscrMessage::kPcertAck, frame.kind, {}, true, 770)) return stop();
  if (!ReceiveFrame(&frame, &payload, false)) return stop();
  out.letter = frame.Letter();
  if (out.letter != 'W' || frame.length != 0) return stop();
  out.reached = CscrMessage::kFinal;
  // Any trouble noted on the way denies completion even though `reached` is kFinal. Returning
  // without Drain leaves whatever follows on the connection to the caller.
  out.completed = out.trouble.empty();
  return out;
}

CscrOutcome ScriptedPeer::AcceptSteps(const CscrScript& s) {
  CscrOutcome& out = *outcome_;
  auto stop = [&]() {
    Drain();
    return out;
  };
  RefFrame frame;
  Bytes payload;

  if (!ReceiveFrame(&frame, &payload, false)) return stop();
  out.letter = frame.Letter();
  if (frame.Letter() != 'W' || frame.length != 0) {
    out.trouble = "start frame";
    return stop();
  }
  out.reached = CscrMessage::kStart;

  // The session certificate.
  const Bytes plain = RefSessionPlain(s.address, s.port, s.time, Fresh(1012));
  const RefCertificate session = RefSealCertificate(Fresh(128), Fresh(16), plain);
  if (!SendMessage(CscrMessage::kSessionCert, kRefDataKind, CertBlock(session))) return stop();
  if (!ReceiveFrame(&frame, &payload, true, 1282)) return stop();
  if (frame.length == 0) {
    out.zeroNotice = true;
    return stop();
  }
  const RefCertificate client = RefReadCertBlock(payload);
  std::optional<Bytes> opened = RefOpenCertificate(client);
  // The finding is only recorded. The letter sent next comes from the script, so a faulty client
  // certificate is still answered with 'W' by default.
  if (frame.length != 1282 || client.keyMaterial == session.keyMaterial || !opened ||
      *opened != plain) {
    out.trouble = "client cert";
  }
  out.reached = CscrMessage::kClientCert;
  // The letter goes out before it is tested, so a scripted refusal reaches the other side and the
  // script then stops.
  if (!SendMessage(CscrMessage::kCertAnswer, ControlKind(s.certAnswer), Bytes()) ||
      s.certAnswer != 'W') {
    return stop();
  }

  // The user name.
  if (!ReceiveFrame(&frame, &payload, true, 770)) return stop();
  // Checked before the block is parsed: a longer frame would have left `payload` empty.
  if (frame.length != 770) {
    out.trouble = "auth block length";
    return stop();
  }
  const RefCertificate name = RefReadAuthBlock(payload, &out.nameLength);
  std::optional<Bytes> user = RefOpenCertificate(name);
  if (payload[1] != 3 || out.nameLength > 158 || !user) {
    out.trouble = "auth block";
  } else {
    out.userName = *user;
  }
  out.reached = CscrMessage::kAuthBlock;
  if (!SendMessage(CscrMessage::kNameAnswer, ControlKind(s.nameAnswer), Bytes()) ||
      s.nameAnswer != 'W') {
    return stop();
  }

  // The password certificate and its answer.
  if (!ReceiveFrame(&frame, &payload, true, 1152)) return stop();
  if (frame.length == 0) {
    out.zeroNotice = true;
    return stop();
  }
  std::optional<Bytes> challenge = RefOpenBuffer(payload, s.key);
  // 157 is the 128-byte challenge plus the 29 bytes that mode 3 adds.
  if (!challenge || payload[0] != 3 || payload.size() != 157) out.trouble = "pcert";
  out.reached = CscrMessage::kPcert;
  // A challenge that does not open is replaced by 128 zero bytes, so an answer still goes out and
  // the other side's reaction can be seen.
  Bytes back = challenge.value_or(Bytes(128, 0));
  if (s.answerOtherContent) back[0] ^= 0x01;
  const int mode = s.answerMode;
  // A plain answer as long as a sealed one, so that only its mode byte is wrong.
  if (mode == 0) back.resize(156, 0);
  const Bytes answer = RefSealBuffer(back, s.key, mode, Fresh(mode == 0 ? 0 : 4 * mode + 4));
  if (!SendMessage(CscrMessage::kPcertAnswer, kRefDataKind, answer)) return stop();

  // The acknowledgement is a header alone.
  if (!ReceiveFrame(&frame, &payload, false)) return stop();
  if (frame.length == 0) {
    out.zeroNotice = true;
    return stop();
  }
  if (frame.length != 770 || frame.kind != kRefDataKind) out.trouble = "acknowledgement";
  out.reached = CscrMessage::kPcertAck;
  if (!SendMessage(CscrMessage::kFinal, ControlKind(s.finalAnswer), Bytes())) {
    return stop();
  }
  out.completed = s.finalAnswer == 'W' && out.trouble.empty();
  // After a refusal or any trouble the rest of the other side's bytes are read until it closes;
  // after success they are left for the caller.
  if (!out.completed) return stop();
  return out;
}

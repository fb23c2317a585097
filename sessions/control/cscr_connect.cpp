// The connecting side of the authentication exchange (messages 1, 3, 5, 7 and 9 of cscr.h).
#include <cstring>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "sessions/control/cscr.h"
#include "sessions/control/cscr_blocks.h"
#include "sessions/control/cscr_link.h"
#include "sessions/control/cscr_report.h"
#include "sessions/control/cscr_secrets.h"
#include "support/crypto/constant_time.h"
#include "support/crypto/sealed_buffer.h"

// The initializers are matched to the fields of CscrConnectTexts by position, so an entry added or
// moved here must be added or moved there too. Two texts appear twice because separate fields use
// them: one pair for the pcert's header and its data, the other for the sealed and the opened
// length.
const CscrConnectTexts kCscrConnectTexts = {
    "CSCR auth required",
    "CSCR auth failed cannot start session auth",
    "CSCR auth failed error receiving session cert",
    "CSCR auth failed bad client session cert",
    "CSCR auth failed error generating session cert",
    "CSCR auth failed error sending client cert",
    "CSCR auth failed error receiving control HDR",
    "CSCR auth failed bad session certificate",
    "CSCR auth failed server closed connection",
    "CSCR auth failed server reported error",
    "CSCR auth failed error generating user cert",
    "CSCR auth failed error sending auth HDR",
    "CSCR auth failed bad username or password",
    "CSCR auth failed user account disabled",
    "CSCR auth failed user account unavailable",
    "CSCR auth failed error generating password cert",
    "Error closing CSCR auth session",
    "CSCR auth failed error sending pcert",
    "CSCR auth failed error receiving pcert",
    "CSCR auth failed server unable to accept pcert",
    "CSCR auth failed error receiving pcert",
    "CSCR auth failed bad pcert length",
    "CSCR auth failed cannot read pcert",
    "CSCR auth failed bad pcert length",
    "CSCR auth failed bad pcert",
    "CSCR auth failed error sending pcert ACK",
    "CSCR auth failed error receiving login ACK",
    "CSCR auth successful",
};

namespace {

// Where the exchange stands after a step: go on, or end with a result.
enum class Next { kGoOn, kFailed, kRefused };

// Gives a refusal (-1) a result apart from other failures (0). Run turns kGoOn into 1 before
// calling this; passed here it would come out as 0.
int ResultOf(Next next) { return next == Next::kRefused ? -1 : 0; }

// The longest prefix of `name` of at most kCscrMaxNameLength bytes that does not end inside a
// UTF-8 character: a legal long screen name must still log on, and the accepting side refuses a
// longer one.
uint32_t SealedNameLength(const vqString& name) {
  // The cut is moved back while the first byte left out is a continuation byte (10xxxxxx). If the
  // limit falls after the first two bytes of a three-byte character, the length drops by two,
  // bytes[length] is then the lead byte, and the whole character is left out. Reading
  // bytes[length] stays inside the name because the name is longer than the limit here.
  uint32_t length = name.Length();
  if (length <= kCscrMaxNameLength) return length;
  length = kCscrMaxNameLength;
  const char* bytes = name.c_str();
  while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) --length;
  return length;
}

// One run of the connecting side. The steps go in a fixed order and hand state on through members:
// SendUserName leaves the last header for ProvePassword's notice, and ProvePassword leaves the key
// for Finish. The options and texts are held by reference, so they must outlive the object, and
// options.texts must not be null.
class Connector {
 public:
  Connector(AppGlobals& app, int lockFlag, vqSocket& socket, const CscrConnectOptions& options)
      : app_(app),
        options_(options),
        texts_(*options.texts),
        report_(app, lockFlag, socket, nullptr, options.socketFormPeer),
        link_(socket, options.startHandle),
        wait_{options.waitSeconds, options.waitMicroseconds} {}

  int Run() {
    report_.Line(texts_.required);
    const vqSocketError code = link_.SendAck();
    if (code != vqSocketError::kNoError) {
      report_.SocketFailure(texts_.cannotStart, code);
      return 0;
    }
    // The opening frame went out on startHandle; everything after it uses handle.
    // CscrAuthConnectOptions makes the two equal, so the switch matters to callers that set them
    // apart.
    link_.SetHandle(options_.handle);
    Next next = ExchangeCertificates();
    if (next == Next::kGoOn) next = SendUserName();
    if (next == Next::kGoOn) next = ProvePassword();
    if (next == Next::kGoOn) next = Finish();
    return next == Next::kGoOn ? 1 : ResultOf(next);
  }

 private:
  // Steps 2-10: the session certificate's plain bytes, sealed anew in a certificate of ours.
  Next ExchangeCertificates() {
    BlockHeader header;
    vqSocketError code = link_.ReceiveHeader(&header, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingSessionCert, code);
    // A zero length is the accepting side's notice; the socket holds no error, so its socket form
    // reports nothing.
    if (header.length.Get() == 0) return Next::kFailed;
    CscrCertBlock session;
    code = link_.ReceiveData(session.Data(), kCscrCertBlockSize, header, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingSessionCert, code);

    vqSealedRecord opened;
    // After opening, the plain bytes stand in the record's ciphertext field, which is what gets
    // sealed again below.
    vqCipherError cipher = session.Read(&opened) ? OpenSealedRecord(&opened)
                                                  : vqCipherError::kNoMemory;
    if (cipher != vqCipherError::kOk) return CipherFailed(texts_.badSessionCert, cipher);

    // The address, port and time in the plain bytes are taken as they are.
    uint8_t password[kCscrPasswordSize];
    // The new certificate needs key material of its own: the accepting side's CheckClientCert
    // answers 't' when it equals that of the session certificate, even if the plain bytes match.
    MakePassword(password);
    vqSealedRecord mine;
    cipher = SealRecordRaw(&mine, password, kCscrPasswordSize, opened.ciphertext.Data(),
                           kCscrCertPlainSize, kCscrKeySize, options_.sources.random);
    // Both secrets go before the result is looked at, so a failed seal does not leave them behind
    // either.
    WipeSecret(password, sizeof password);
    opened.Wipe();
    if (cipher != vqCipherError::kOk) return CipherFailed(texts_.generatingSessionCert, cipher);
    CscrCertBlock client;
    client.Write(mine);
    code = link_.SendData(client.Data(), kCscrCertBlockSize);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.sendingClientCert, code);

    code = link_.ReceiveHeader(&header, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingControlHeader, code);
    // 't' is known only at this step, as the answer to a certificate that did not pass;
    // AnswerLetter, used for the later answers, would report it as a server error.
    switch (CscrLetter(header)) {
      case 'W': return Next::kGoOn;
      case 'L': return Failed(texts_.serverClosed);
      case 't': return Failed(texts_.badCertificate);
      default: return Failed(texts_.serverError);
    }
  }

  // Steps 11-14: the user name in the authentication block.
  Next SendUserName() {
    CscrAuthBlock block;
    // Both fields carry the same reading, taken once and copied. Neither CscrAuthBlock::Read nor
    // the accepting side's ReadUserName looks at them.
    PutCounterReading(block.Data() + kCscrSecondFieldOffset, options_.sources.counter);
    std::memcpy(block.Data() + kCscrThirdFieldOffset, block.Data() + kCscrSecondFieldOffset,
                kCscrCounterLength);

    uint8_t name[kCscrMaxNameLength] = {};
    // The shortened length also bounds the copy into the local array and keeps the block within
    // what the accepting side takes.
    const uint32_t nameLength = SealedNameLength(options_.userName);
    if (nameLength > 0) std::memcpy(name, options_.userName.c_str(), nameLength);
    uint8_t password[kCscrPasswordSize];
    MakePassword(password);
    vqSealedRecord record;
    const vqCipherError cipher = SealRecordRaw(&record, password, kCscrPasswordSize, name,
                                               nameLength, kCscrKeySize, options_.sources.random);
    WipeSecret(password, sizeof password);
    if (cipher != vqCipherError::kOk) return CipherFailed(texts_.generatingUserCert, cipher);
    block.Write(record);
    vqSocketError code = link_.SendData(block.Data(), kCscrAuthBlockSize);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.sendingAuthHeader, code);

    // Kept in a member because ProvePassword builds its notice from this header if it cannot seal
    // the challenge.
    code = link_.ReceiveHeader(&lastHeader_, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingControlHeader, code);
    return AnswerLetter(CscrLetter(lastHeader_));
  }

  // Steps 15-24: the challenge goes out sealed under the key and must come back sealed anew.
  Next ProvePassword() {
    // Without a pcertKey callback the shared session key is used. A callback that returns false
    // ends the exchange with neither a report line nor a notice from here.
    if (options_.pcertKey) {
      if (!options_.pcertKey(&key_.text)) return Next::kFailed;
    } else {
      key_.text = app_.CopyShared(app_.sessionKey);
    }
    WipedBytes buffer;
    if (!buffer.Allocate(kCscrAnswerBufferSize)) {
      return CipherFailed(texts_.generatingPasswordCert, vqCipherError::kNoMemory);
    }
    PutCounterReading(buffer.Data(), options_.sources.counter);
    FillRandom(buffer.Data() + kCscrCounterLength, kCscrChallengeSize - kCscrCounterLength,
               options_.sources.random);
    // EncryptBuffer works in place, so the challenge must be copied before the call; the answer is
    // compared with this copy.
    std::memcpy(challenge_.bytes, buffer.Data(), kCscrChallengeSize);
    // Goes in as the length of the challenge and comes out as the sealed length, which is both
    // what is sent and what the answer's length is checked against.
    uint32_t pcertLength = kCscrChallengeSize;
    vqCipherError cipher =
        EncryptBuffer(buffer.Data(), kCscrAnswerBufferSize, &pcertLength, KeyBytes(key_.text),
                      key_.text.Length(), kCscrRecordMode, options_.sources.random);
    if (cipher != vqCipherError::kOk) {
      // A header of length 0 is the notice: AnswerPcert takes it as an error reported by the
      // client and stops, instead of waiting for a certificate.
      BlockHeader notice = lastHeader_;
      notice.length = 0u;
      return CipherFailed(texts_.generatingPasswordCert, cipher, &notice);
    }
    vqSocketError code = link_.SendData(buffer.Data(), pcertLength);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.sendingPcert, code);

    // Clears our own sealed challenge, so none of it remains in the buffer when the answer is
    // received into it.
    std::memset(buffer.Data(), 0, buffer.Size());
    BlockHeader header;
    code = link_.ReceiveHeader(&header, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingPcert, code);
    if (header.length.Get() == 0) return Failed(texts_.unableToAcceptPcert);
    code = link_.ReceiveData(buffer.Data(), kCscrAnswerBufferSize, header, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingPcertData, code);

    BlockHeader notice = header;
    notice.length = 0u;
    uint32_t length = header.length.Get();
    // The accepting side seals the same number of plain bytes in the same mode, so its answer is
    // as long as what was sent. OpenPcert then changes length to the opened size, which is why it
    // is checked a second time against kCscrChallengeSize.
    if (length != pcertLength) return Failed(texts_.badPcertLength, &notice);
    cipher = OpenPcert(buffer.Data(), &length, key_.text);
    if (cipher != vqCipherError::kOk) return CipherFailed(texts_.cannotReadPcert, cipher, &notice);
    if (length != kCscrChallengeSize) return Failed(texts_.badCertLength, &notice);
    if (!ConstantTimeEqual(buffer.Data(), challenge_.bytes, kCscrChallengeSize)) {
      return Failed(texts_.badPcert, &notice);
    }

    BlockHeader ack = header;
    // Only a header travels, with no data after it. The length must not be 0, since the accepting
    // side's Finish reads 0 as a rejection.
    ack.length = kCscrPcertAckLength;
    code = link_.SendHeader(ack);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.sendingPcertAck, code);
    return Next::kGoOn;
  }

  // Steps 25-26: the final answer.
  Next Finish() {
    BlockHeader header;
    const vqSocketError code = link_.ReceiveHeader(&header, wait_);
    if (code != vqSocketError::kNoError) return SocketFailed(texts_.receivingLoginAck, code);
    const Next next = AnswerLetter(CscrLetter(header));
    if (next != Next::kGoOn) return next;
    // The callback needs the key, so it runs before the wipe, and it comes before the success
    // line: returning false makes the whole exchange fail although the accepting side has already
    // answered 'W'.
    if (options_.afterAccepted && !options_.afterAccepted(key_.text)) return Next::kFailed;
    key_.Wipe();
    report_.Line(texts_.successful);
    return Next::kGoOn;
  }

  // The accepting side's answer to the user name or to the acknowledgement.
  Next AnswerLetter(char letter) {
    switch (letter) {
      case 'W': return Next::kGoOn;
      // The only letter that leads to -1. The accepting side also sends it for a block of the
      // wrong length or mode and for a name it cannot open, so it does not prove that the name
      // itself was turned down.
      case 'B':
        report_.Line(texts_.badUserOrPassword);
        return Next::kRefused;
      case 'L': return Failed(texts_.serverClosed);
      case 'd': return Failed(texts_.accountDisabled);
      case 'u': return Failed(texts_.accountUnavailable);
      default: return Failed(texts_.serverError);
    }
  }

  // 128 bytes that begin with a counter reading; the rest is random (the receiver never needs
  // them, and they must not be guessable).
  void MakePassword(uint8_t password[kCscrPasswordSize]) const {
    // The first 8 bytes are the reading and the other 120 come from the random source, so the
    // password does not rest on the counter alone.
    PutCounterReading(password, options_.sources.counter);
    FillRandom(password + kCscrCounterLength, kCscrPasswordSize - kCscrCounterLength,
               options_.sources.random);
  }

  // Without a notice the failure is only reported here and the other side is told nothing; callers
  // pass one where the accepting side is still waiting for a block.
  Next Failed(const char* text, const BlockHeader* notice = nullptr) {
    report_.Line(text);
    SendNotice(notice);
    return Next::kFailed;
  }

  Next CipherFailed(const char* text, vqCipherError cipher, const BlockHeader* notice = nullptr) {
    report_.CipherFailure(text, cipher);
    SendNotice(notice);
    return Next::kFailed;
  }

  // Takes no notice to send, because the socket itself has just failed.
  Next SocketFailed(const char* text, vqSocketError code) {
    report_.SocketFailure(text, code);
    return Next::kFailed;
  }

  void SendNotice(const BlockHeader* notice) {
    if (notice == nullptr) return;
    const vqSocketError code = link_.SendHeader(*notice);
    if (code != vqSocketError::kNoError) report_.SocketFailure(texts_.closingSession, code);
  }

  struct Challenge {
    // Wipes the plain challenge however the run ends, early returns included.
    ~Challenge() { WipeSecret(bytes, sizeof bytes); }
    uint8_t bytes[kCscrChallengeSize] = {};
  };

  AppGlobals& app_;
  const CscrConnectOptions& options_;
  const CscrConnectTexts& texts_;
  CscrReporter report_;
  CscrLink link_;
  CscrWait wait_;
  BlockHeader lastHeader_;
  KeyCopy key_;
  Challenge challenge_;
};

}  // namespace

CscrConnectOptions CscrAuthConnectOptions(AppGlobals& app, const vqSocket& socket,
                                          const PeerSession& peer) {
  CscrConnectOptions options;
  // The socket's own handle wins when it has one; a negative value falls back to the handle stored
  // in the peer session.
  options.startHandle = socket.Handle() >= 0 ? socket.Handle() : peer.socketHandle.load();
  options.handle = options.startHandle;
  options.waitSeconds = app.authTimeout.load();
  const vqString screenName = app.CopyShared(app.screenName);
  options.userName = screenName.c_str();  // up to its terminator
  return options;
}

int CscrConnectWith(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& /*peer*/,
                    const CscrConnectOptions& options) {
  // The connector lives only for this call, so its reference to options stays valid throughout.
  Connector connector(app, lockFlag, socket, options);
  return connector.Run();
}

int CscrAuthConnect(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const CscrSources& sources) {
  CscrConnectOptions options = CscrAuthConnectOptions(app, socket, peer);
  // Set before the run, since the counter and random source are used for every password and for
  // the challenge.
  options.sources = sources;
  return CscrConnectWith(app, lockFlag, socket, peer, options);
}

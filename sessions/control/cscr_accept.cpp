// The accepting side of the authentication exchange (messages 2, 4, 6, 8 and 10 of cscr.h), step
// by step.
#include <cstring>
#include <memory>
#include <utility>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/printable_name.h"
#include "sessions/control/cscr.h"
#include "sessions/control/cscr_blocks.h"
#include "sessions/control/cscr_link.h"
#include "sessions/control/cscr_report.h"
#include "sessions/control/cscr_secrets.h"
#include "support/crypto/constant_time.h"
#include "support/crypto/sealed_buffer.h"
#include "support/text/little_endian.h"

// The exchange's state between its steps. Each step reads one block of the connecting side (its
// header, then the data the header announces), works on it and answers; the links and the
// reporter of a step are made for it on the socket it runs on.
class CscrAcceptor::Exchange {
 public:
  Exchange(AppGlobals& app, int lockFlag, PeerSession& peer, CscrAcceptOptions options)
      : app_(app),
        lockFlag_(lockFlag),
        peer_(peer),
        options_(std::move(options)),
        authWait_{app.authTimeout.load(), 0},
        peerWait_{peer.timeoutSeconds.load(), static_cast<int>(peer.timeoutMicroseconds.load())} {}

  CscrAcceptor::StepResult Step(vqSocket& socket) {
    CscrReporter report(app_, lockFlag_, socket, &peer_, nullptr);
    CscrLink link(socket, peer_.socketHandle.load(), options_.deadlineMs);
    CscrLink proofLink =
        options_.keyProofDeadlineMs ? link.BoundBy(*options_.keyProofDeadlineMs) : link;
    report_ = &report;
    link_ = &link;
    proofLink_ = &proofLink;
    if (!keyProven_) report.HoldIn(options_.heldUntilKeyProven);
    bool done = false;
    switch (stage_) {
      case Stage::kStart:
        report.Line("CSCR auth required");
        done = Start() && SendSessionCert();
        break;
      case Stage::kClientCert: done = CheckClientCert(); break;
      case Stage::kUserName: done = ReadUserName(); break;
      case Stage::kPcert: done = AnswerPcert(); break;
      case Stage::kFinish: done = Finish(); break;
      case Stage::kOver: break;
    }
    report_ = nullptr;
    link_ = nullptr;
    proofLink_ = nullptr;
    if (!done) {
      stage_ = Stage::kOver;
      return CscrAcceptor::StepResult::kFailed;
    }
    if (stage_ == Stage::kFinish) {
      stage_ = Stage::kOver;
      report.Line("CSCR auth successful");
      return CscrAcceptor::StepResult::kAuthenticated;
    }
    stage_ = static_cast<Stage>(static_cast<int>(stage_) + 1);
    return CscrAcceptor::StepResult::kGoOn;
  }

  void TimedOut(vqSocket& socket) {
    if (stage_ == Stage::kOver) return;
    CscrReporter report(app_, lockFlag_, socket, &peer_, nullptr);
    if (!keyProven_) report.HoldIn(options_.heldUntilKeyProven);
    if (stage_ == Stage::kStart) report.Line("CSCR auth required");
    report.SocketFailure(HeaderWaitFailure(stage_), vqSocketError::kTimedOut);
    stage_ = Stage::kOver;
  }

  uint32_t NextDataCap() const {
    switch (stage_) {
      case Stage::kClientCert: return kCscrCertBlockSize;
      case Stage::kUserName: return kCscrAuthBlockSize;
      case Stage::kPcert: return kCscrPcertSize;
      default: return 0;
    }
  }
  bool AtStart() const { return stage_ == Stage::kStart; }
  bool KeyProven() const { return keyProven_; }

 private:
  enum class Stage { kStart, kClientCert, kUserName, kPcert, kFinish, kOver };

  // The words of a step whose block's header did not come.
  static const char* HeaderWaitFailure(Stage stage) {
    switch (stage) {
      case Stage::kStart: return "CSCR auth failed cannot start session auth";
      case Stage::kClientCert: return "CSCR auth failed bad SC HDR";
      case Stage::kUserName: return "CSCR auth failed bad control HDR";
      case Stage::kPcert: return "CSCR auth failed error receiving client cert";
      case Stage::kFinish:
      case Stage::kOver: break;
    }
    return "CSCR auth failed cannot read control HDR";
  }

  // Steps 1-2: the start frame, a 'W' without payload, by its own deadline when there is one.
  bool Start() {
    BlockHeader header;
    const vqSocketError code = proofLink_->ReceiveHeader(&header, authWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure(HeaderWaitFailure(Stage::kStart), code);
      return false;
    }
    if (CscrLetter(header) != 'W' || header.length.Get() != 0) {
      report_->Line("CSCR auth failed client reported error");
      return false;
    }
    return true;
  }

  // Steps 3-8: the session certificate.
  bool SendSessionCert() {
    WipedBytes plain;
    WipedBytes password;
    if (!NewRandomBlock(&plain, options_.sources.random)) {
      return FailWithNotice("CSCR auth failed error generating PSC", FreshNotice());
    }
    if (!NewRandomBlock(&password, options_.sources.random)) {
      return FailWithNotice("CSCR auth failed error generating PSK", FreshNotice());
    }
    WritePlainHead(plain.Data());
    if (!keptPlain_.Allocate(kCscrCertPlainSize)) {
      return FailWithNotice("CSCR auth failed error generating PSC", FreshNotice());
    }
    std::memcpy(keptPlain_.Data(), plain.Data(), kCscrCertPlainSize);

    vqSealedRecord certificate;
    const vqCipherError cipher =
        SealRecordRaw(&certificate, password.Data(), kCscrPasswordSize, plain.Data(),
                      kCscrCertPlainSize, kCscrKeySize, options_.sources.random);
    plain.Free();
    password.Free();
    if (cipher != vqCipherError::kOk) {
      report_->CipherFailure("CSCR auth failed error generating SC", cipher);
      return false;
    }
    CscrCertBlock block;
    block.Write(certificate);
    std::memcpy(keptKeyMaterial_.bytes, certificate.keyMaterial.Data(), kKeyMaterialLength);
    const vqSocketError code = link_->SendData(block.Data(), kCscrCertBlockSize);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed error sending SC", code);
      return false;
    }
    return true;
  }

  // Step 5: address length, address, port and time at the start of the plain bytes; the rest
  // stays random.
  void WritePlainHead(uint8_t* plain) const {
    const vqString address = peer_.Address();
    // A dotted address is at most 15 bytes; anything longer is cut to what the block can hold.
    const uint32_t length = address.Length() < kMaxAddressLength ? address.Length()
                                                                  : kMaxAddressLength;
    PutU32(plain, length);
    if (length > 0) std::memcpy(plain + 4, address.c_str(), length);
    PutU32(plain + 4 + length, static_cast<uint32_t>(peer_.peerPort.load()));
    PutU32(plain + 8 + length, static_cast<uint32_t>(Now()));
  }

  // Steps 9-16: the client's certificate must hold the same plain bytes under key material of its
  // own.
  bool CheckClientCert() {
    BlockHeader header;
    vqSocketError code = proofLink_->ReceiveHeader(&header, authWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure(HeaderWaitFailure(Stage::kClientCert), code);
      return false;
    }
    if (header.length.Get() == 0) {
      report_->Line("CSCR auth failed bad SC");
      return false;
    }
    // A shorter certificate lands in the zeroed block; a longer one is refused unread.
    CscrCertBlock block;
    code = proofLink_->ReceiveData(block.Data(), kCscrCertBlockSize, header, authWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed bad SC", code);
      return false;
    }
    vqSealedRecord certificate;
    if (!block.Read(&certificate)) {
      return FailWithNotice("CSCR auth failed bad client SC", Letter('t'),
                            vqCipherError::kNoMemory);
    }
    if (ConstantTimeEqual(certificate.keyMaterial.Data(), keptKeyMaterial_.bytes,
                          kKeyMaterialLength)) {
      return FailWithNotice("CSCR auth failed bad SK", Letter('t'));
    }
    const vqCipherError cipher = OpenSealedRecord(&certificate);
    if (cipher != vqCipherError::kOk) {
      return FailWithNotice("CSCR auth failed bad client SC", Letter('t'), cipher);
    }
    if (!ConstantTimeEqual(certificate.ciphertext.Data(), keptPlain_.Data(),
                           kCscrCertPlainSize)) {
      return FailWithNotice("CSCR auth failed bad CR", Letter('t'));
    }
    keptPlain_.Free();
    code = link_->SendAck();
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed cannot send ACK", code);
      return false;
    }
    return true;
  }

  // Steps 17-25: the authentication block and the user name in it.
  bool ReadUserName() {
    BlockHeader header;
    vqSocketError code = proofLink_->ReceiveHeader(&header, authWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure(HeaderWaitFailure(Stage::kUserName), code);
      return false;
    }
    if (header.length.Get() == 0) {
      report_->Line("CSCR auth failed bad auth HDR");
      return false;
    }
    if (header.length.Get() != kCscrAuthBlockSize) {
      report_->Lines("CSCR auth failed", "Bad auth HDR length");
      SendNotice(Letter('B'), "Error closing CSCR auth session");
      return false;
    }
    CscrAuthBlock block;
    code = proofLink_->ReceiveData(block.Data(), kCscrAuthBlockSize, header, authWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed bad auth HDR", code);
      return false;
    }
    if (block.Mode() != kCscrAuthMode) {
      return FailWithNotice("CSCR auth failed client specified bad AR", Letter('B'));
    }
    // n itself is compared: an offset computed from it could wrap.
    if (block.NameLength() > kCscrMaxNameLength) {
      return FailWithNotice("CSCR auth failed client specified invalid username", Letter('B'));
    }
    vqSealedRecord name;
    vqCipherError cipher = block.Read(&name) ? OpenSealedRecord(&name) : vqCipherError::kNoMemory;
    if (cipher != vqCipherError::kOk) {
      return FailWithNotice("CSCR auth failed bad client username", Letter('B'), cipher);
    }
    vqString opened;
    if (name.ciphertext.Length() > 0 &&
        opened.Assign(reinterpret_cast<const char*>(name.ciphertext.Data()),
                      name.ciphertext.Length()) == 0) {
      // An empty name is not the name the client sent: never checked as one.
      return FailWithNotice("CSCR auth failed bad client username", Letter('B'),
                            vqCipherError::kNoMemory);
    }
    // The name goes into report lines and the log: its control characters are shown as '?'.
    peer_.SetUserName(PrintableName(opened).c_str());

    if (options_.userCheck) {
      CscrUserVerdict verdict = options_.userCheck(opened);
      if (verdict.refusal != 0) return Refuse(verdict.refusal);
      if (verdict.key) userKey_.text = *verdict.key;
      hasUserKey_ = verdict.key.has_value();
    }
    code = link_->SendLetter('W');
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed error sending control HDR", code);
      return false;
    }
    return true;
  }

  // The user check refused the name: its letter goes out in place of the 'W'.
  bool Refuse(char letter) {
    const char* text = "CSCR auth failed bad username or password";
    if (letter == 'd') text = "CSCR auth failed user account disabled";
    if (letter == 'u') text = "CSCR auth failed user account unavailable";
    if (letter == 'L') text = "CSCR auth failed server closed connection";
    return FailWithNotice(text, Letter(letter));
  }

  // Steps 26-31: the password certificate, opened and sealed anew under our key.
  bool AnswerPcert() {
    BlockHeader header;
    vqSocketError code = proofLink_->ReceiveHeader(&header, peerWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure(HeaderWaitFailure(Stage::kPcert), code);
      return false;
    }
    if (header.length.Get() == 0) {
      report_->Lines("CSCR auth failed client reported error", nullptr);
      return false;
    }
    // Room for a mode-3 certificate; a longer one is refused unread.
    WipedBytes pcert;
    if (!pcert.Allocate(kCscrPcertSize)) {
      report_->Lines("CSCR auth failed error receiving client cert", "System is out of memory");
      return false;
    }
    code = proofLink_->ReceiveData(pcert.Data(), kCscrPcertSize, header, peerWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed error receiving client cert", code);
      return false;
    }

    KeyCopy key;
    if (hasUserKey_) {
      key.text = userKey_.text;
    } else {
      key.text = app_.CopyShared(app_.sessionKey);
    }
    BlockHeader notice = header;
    notice.length = 0u;
    uint32_t plainLength = header.length.Get();
    vqCipherError cipher = OpenPcert(pcert.Data(), &plainLength, key.text);
    if (cipher != vqCipherError::kOk) {
      return FailWithNotice("CSCR auth failed bad client pcert", notice, cipher,
                            "Error sending bad pcert message");
    }
    if (!ProveKey()) return false;
    // Whatever it opened to is sealed anew in mode 3: room for that.
    const uint32_t answerRoom = SealedLength(plainLength, kCscrRecordMode);
    if (answerRoom > pcert.Size() && !pcert.Grow(answerRoom)) {
      return FailWithNotice("CSCR auth failed bad server pcert", notice, vqCipherError::kNoMemory,
                            "Error sending bad pcert message");
    }
    uint32_t answerLength = plainLength;
    cipher = EncryptBuffer(pcert.Data(), static_cast<uint32_t>(pcert.Size()), &answerLength,
                           KeyBytes(key.text), key.text.Length(), kCscrRecordMode,
                           options_.sources.random);
    if (cipher != vqCipherError::kOk) {
      return FailWithNotice("CSCR auth failed bad server pcert", notice, cipher,
                            "Error sending bad pcert message");
    }
    key.Wipe();
    userKey_.Wipe();
    code = link_->SendData(pcert.Data(), answerLength);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("Error sending pcert", code);
      return false;
    }
    return true;
  }

  // The password certificate opened under the key: the connecting side holds it. The caller may
  // still end the exchange here (without a word); what was held is told now.
  bool ProveKey() {
    if (options_.keyProven && !options_.keyProven()) return false;
    keyProven_ = true;
    report_->TellHeld();
    return true;
  }

  // Steps 32-34: the acknowledgement is a header alone; only a zero length rejects.
  bool Finish() {
    BlockHeader header;
    vqSocketError code = link_->ReceiveHeader(&header, authWait_);
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure(HeaderWaitFailure(Stage::kFinish), code);
      return false;
    }
    if (header.length.Get() == 0) {
      report_->Line("CSCR auth failed client rejected cert");
      return false;
    }
    peer_.authTime = static_cast<uint32_t>(Now());
    code = link_->SendLetter('W');
    if (code != vqSocketError::kNoError) {
      report_->SocketFailure("CSCR auth failed error sending control HDR", code);
      return false;
    }
    return true;
  }

  // Reports `text` (with the cipher code's text when one is given), sends `notice` and fails.
  bool FailWithNotice(const char* text, const BlockHeader& notice,
                      std::optional<vqCipherError> cipher = std::nullopt,
                      const char* unsentText = "Error closing CSCR auth session") {
    if (cipher) {
      report_->CipherFailure(text, *cipher);
    } else {
      report_->Line(text);
    }
    SendNotice(notice, unsentText);
    return false;
  }

  void SendNotice(const BlockHeader& notice, const char* unsentText) {
    const vqSocketError code = link_->SendHeader(notice);
    if (code != vqSocketError::kNoError) report_->SocketFailure(unsentText, code);
  }

  static BlockHeader Letter(char letter) {
    BlockHeader header;
    header.length = 0u;
    vqSocket::InitBlockHeader(&header, letter, 'V');
    return header;
  }

  // The notice of a side that could not make its random blocks: a header as constructed.
  static BlockHeader FreshNotice() {
    BlockHeader header;
    header.checkWord = kBlockCheckWord;
    header.length = 0u;
    header.kind = kCscrFreshNoticeKind;
    header.value = int64_t{0};
    return header;
  }

  int64_t Now() const {
    return ReadClock(options_.sources.clock != nullptr ? options_.sources.clock
                                                       : app_.clockSource.load());
  }

  static void PutU32(uint8_t* at, uint32_t value) {
    EncodeLittleEndian32(value, std::span<uint8_t, 4>(at, 4));
  }

  // 4 + address + 4 + 4 must fit in the 1024 plain bytes.
  static constexpr uint32_t kMaxAddressLength = kCscrCertPlainSize - 12;

  AppGlobals& app_;
  const int lockFlag_;
  PeerSession& peer_;
  const CscrAcceptOptions options_;
  // The reporter and links of the step under way.
  CscrReporter* report_ = nullptr;
  CscrLink* link_ = nullptr;
  // Every receive before the key is proven: bounded by that deadline too.
  CscrLink* proofLink_ = nullptr;
  CscrWait authWait_;
  CscrWait peerWait_;
  Stage stage_ = Stage::kStart;
  bool keyProven_ = false;
  WipedBytes keptPlain_;
  KeyMaterialCopy keptKeyMaterial_;
  KeyCopy userKey_;
  bool hasUserKey_ = false;
};

CscrAcceptor::CscrAcceptor(AppGlobals& app, int lockFlag, PeerSession& peer,
                           CscrAcceptOptions options)
    : exchange_(std::make_unique<Exchange>(app, lockFlag, peer, std::move(options))) {}

CscrAcceptor::~CscrAcceptor() = default;

CscrAcceptor::StepResult CscrAcceptor::Step(vqSocket& socket) { return exchange_->Step(socket); }

uint32_t CscrAcceptor::NextDataCap() const { return exchange_->NextDataCap(); }

bool CscrAcceptor::AtStart() const { return exchange_->AtStart(); }

bool CscrAcceptor::KeyProven() const { return exchange_->KeyProven(); }

void CscrAcceptor::TimedOut(vqSocket& socket) { exchange_->TimedOut(socket); }

int CscrAuthAccept(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const CscrAcceptOptions& options) {
  CscrAcceptor acceptor(app, lockFlag, peer, options);
  for (;;) {
    switch (acceptor.Step(socket)) {
      case CscrAcceptor::StepResult::kGoOn: break;
      case CscrAcceptor::StepResult::kAuthenticated: return 1;
      case CscrAcceptor::StepResult::kFailed: return 0;
    }
  }
}

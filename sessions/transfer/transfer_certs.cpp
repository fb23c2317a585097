// The opening and closing blocks of a transfer: "SPPFT cert" carries the file cipher's mode, salt
// and verifier, "SPPFT ecert" its MAC over every chunk of the transfer.
#include <cstring>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/control/cscr_blocks.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "support/text/wipe_on_exit.h"

namespace {

// Seals `block` and sends it framed as `name`. A block that cannot be sealed is reported with
// `sealFailure` and the cipher code, and an error notice goes in its place; a failed send is
// reported with `sendFailure`. Returns 1 sent, 0 otherwise.
int SendCertBlock(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                  const uint8_t block[kSppftCertSize], const char* name, const char* sealFailure,
                  const char* noticeFailure, const char* sendFailure) {
  vqByteBuffer sealed;
  vqCipherError cipherCode = vqCipherError::kOk;
  if (SealBlock(app, lockFlag, block, kSppftCertSize, &sealed, &cipherCode) != 1) {
    Report(app, lockFlag, sealFailure, CipherErrorName(cipherCode));
    SendSppftNotice(app, lockFlag, socket, peer, noticeFailure);
    return 0;
  }
  if (SendFramedMessage(app, lockFlag, socket, peer, name, sealed) != 1) {
    Report(app, lockFlag, sendFailure);
    return 0;
  }
  return 1;
}

// Receives the framed block `name` and unseals it into `*block`, which must then hold exactly
// kSppftCertSize bytes. Failures are reported with `prefix` + " receive error", " decryption
// error" and the cipher code, or `badLength`. Returns 1 or 0.
int ReceiveCertBlock(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                     const char* name, const char* notice, const char* prefix,
                     const char* badLength, vqByteBuffer* block) {
  vqString text;
  if (ReceiveFramedMessage(app, lockFlag, socket, peer, name, block, notice, 0,
                           kMaxSppftCertFrame) != 1) {
    text << prefix << " receive error";
    Report(app, lockFlag, text.c_str());
    return 0;
  }
  vqCipherError cipherCode = vqCipherError::kOk;
  if (UnsealBlock(app, lockFlag, block, &cipherCode, kMaxSppftCertPlain) != 1) {
    text << prefix << " decryption error";
    Report(app, lockFlag, text.c_str(), CipherErrorName(cipherCode));
    return 0;
  }
  if (block->Length() != kSppftCertSize) {
    Report(app, lockFlag, badLength);
    return 0;
  }
  return 1;
}

}  // namespace

int BeginUpload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                uint8_t block[kSppftCertSize]) {
  ReportPeer(app, lockFlag, &peer, "Starting file upload process");
  FillRandom(block, kSppftCertSize);
  BeginSppftStatus(app, lockFlag, true);
  const char* sealFailure = "Cannot start file transfer SPPFT cert encryption error";
  const char* noticeFailure = "Error sending bad SPPFT cert message to remote host";
  vqCipherStream& cipher = app.fileCipher;
  if (!cipher.IsStarted()) {
    // Without a started cipher the block would carry no key: the receiver gets a notice instead.
    Report(app, lockFlag, sealFailure, CipherErrorName(vqCipherError::kNotStarted));
    SendSppftNotice(app, lockFlag, socket, peer, noticeFailure);
    return 0;
  }
  block[kSppftCertModeOffset] = static_cast<uint8_t>(cipher.mode);
  std::memcpy(block + kSppftCertSaltOffset, cipher.salt, kSppftCertFieldSize);
  std::memcpy(block + kSppftCertVerifierOffset, cipher.verifier, kSppftCertFieldSize);
  if (SendCertBlock(app, lockFlag, socket, peer, block, "SPPFT cert", sealFailure, noticeFailure,
                    "Cannot start file transfer SPPFT cert send error") != 1) {
    return 0;
  }
  ReportPeer(app, lockFlag, &peer, "File upload init successful");
  return 1;
}

int EndUpload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
              uint8_t block[kSppftCertSize]) {
  FillRandom(block, kSppftCertSize);
  const char* sealFailure = "Cannot complete file transfer SPPFT ecert encryption error";
  const char* noticeFailure = "Error sending bad SPPFT ecert message to remote host";
  const vqCipherError finished = app.fileCipher.FinishEncrypt();
  if (finished != vqCipherError::kOk) {
    Report(app, lockFlag, sealFailure, CipherErrorName(finished));
    SendSppftNotice(app, lockFlag, socket, peer, noticeFailure);
    return 0;
  }
  std::memcpy(block + kSppftEcertMacOffset, app.fileCipher.tag, kSppftCertFieldSize);
  if (SendCertBlock(app, lockFlag, socket, peer, block, "SPPFT ecert", sealFailure,
                    noticeFailure, "Cannot complete file transfer SPPFT ecert send error") != 1) {
    return 0;
  }
  EndSppftStatus(app, lockFlag);
  ReportPeer(app, lockFlag, &peer, "File upload end init successful");
  return 1;
}

int BeginDownload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer) {
  ReportPeer(app, lockFlag, &peer, "Starting file download process");
  BeginSppftStatus(app, lockFlag, false);
  vqByteBuffer block;
  WipeOnExit wipeBlock(&block);
  if (ReceiveCertBlock(app, lockFlag, socket, peer, "SPPFT cert",
                       "Remote end reported SPPFT cert error",
                       "Cannot start file transfer SPPFT cert",
                       "Cannot start file transfer bad SPPFT cert", &block) != 1) {
    return 0;
  }
  vqCipherStream& cipher = app.fileCipher;
  cipher.Reset();
  vqString key = app.CopyShared(app.sessionKey);
  WipeOnExit wipeKey(&key);
  const uint8_t* cert = block.Data();
  const vqCipherError started =
      cipher.StartDecrypt(key, static_cast<int8_t>(cert[kSppftCertModeOffset]),
                          cert + kSppftCertSaltOffset, cert + kSppftCertVerifierOffset);
  if (started != vqCipherError::kOk) {
    Report(app, lockFlag, "Cannot start file transfer file decryption init error",
           CipherErrorName(started));
    return 0;
  }
  ReportPeer(app, lockFlag, &peer, "File init download successful");
  return 1;
}

int EndDownload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                DownloadBatch& batch) {
  vqByteBuffer block;
  if (ReceiveCertBlock(app, lockFlag, socket, peer, "SPPFT ecert",
                       "Remote end reported SPPFT ecert error",
                       "Cannot complete file transfer SPPFT ecert",
                       "Cannot complete file transfer bad SPPFT ecert", &block) != 1) {
    batch.Discard();
    return 0;
  }
  vqCipherStream& cipher = app.fileCipher;
  const vqCipherError finished = cipher.FinishDecrypt(block.Data() + kSppftEcertMacOffset);
  EndSppftStatus(app, lockFlag);
  if (finished != vqCipherError::kOk) {
    // Counter-mode chunks can be altered without a trace in the plain bytes: only the MAC tells,
    // and without it no file of the transfer can be trusted.
    cipher.Reset();
    batch.Discard();
    Report(app, lockFlag, "Cannot complete file transfer bad SPPFT MAC", CipherErrorName(finished));
    return 0;
  }
  const bool saved = batch.Commit(app, lockFlag, peer);
  ReportPeer(app, lockFlag, &peer, "File download end init successful");
  return saved ? 1 : 0;
}

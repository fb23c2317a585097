// vqCipherStream: the sealed-buffer scheme for data that arrives in pieces (enciphered files,
// file transfer). A stream enciphers or deciphers one message in chunks of any sizes; the result
// equals the ciphertext and tag the sealed buffer gives for the same salt and password.
//
// States: idle or started. StartEncrypt/StartDecrypt move idle to started (16 when already
// started); FinishEncrypt, a successful FinishDecrypt and Reset return it to idle; chunks and
// finishes on an idle stream are refused with 15.
//
// The owner embeds a stream by value and reads its fields: after StartEncrypt it writes `salt`
// (CipherSaltLength(mode) bytes) and `verifier` (2 bytes) where its format wants them; after
// FinishEncrypt it reads `tag` (10 bytes). A stream belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/cipher_context.h"
#include "support/crypto/cipher_error.h"
#include "support/crypto/random_pool.h"
#include "support/text/vq_string.h"

class vqCipherStream {
 public:
  // Idle, mode 0, the system entropy source.
  vqCipherStream();
  // Wipes keys and fields.
  ~vqCipherStream();
  vqCipherStream(const vqCipherStream&) = delete;
  vqCipherStream& operator=(const vqCipherStream&) = delete;

  // Draws a salt, derives the keys from `password` and keeps the verifier. REQUIRES: `mode` set
  // by the owner. Returns kOk (started); kAlreadyStarted, kBadMode (mode outside 1..3),
  // kPasswordTooShort, kPasswordTooLong, each leaving the stream as it was.
  [[nodiscard]] vqCipherError StartEncrypt(const vqString& password);

  // Enciphers `length` bytes in place. Returns kOk (an empty chunk or a null pointer does nothing);
  // kNotStarted (data untouched) on an idle stream.
  [[nodiscard]] vqCipherError EncryptChunk(uint8_t* data, size_t length);

  // Writes the tag into `tag`, wipes the keys and the salt and verifier fields, and returns to
  // idle. Returns kOk; kNotStarted on an idle stream.
  [[nodiscard]] vqCipherError FinishEncrypt();

  // Derives the keys from `password` and the given salt (CipherSaltLength(newMode) bytes) and
  // compares the derived verifier with the given one (2 bytes). Returns kOk (started; mode and
  // salt stored); kAlreadyStarted, kBadMode, kPasswordTooShort, kPasswordTooLong; kWrongPassword
  // (verifier differs: the stream stays idle, its keys wiped).
  [[nodiscard]] vqCipherError StartDecrypt(const vqString& password, int newMode,
                                           const uint8_t* givenSalt,
                                           const uint8_t givenVerifier[kVerifierLength]);

  // Deciphers `length` bytes in place. Returns kOk (an empty chunk or a null pointer does
  // nothing); kNotStarted (data untouched) on an idle stream.
  [[nodiscard]] vqCipherError DecryptChunk(uint8_t* data, size_t length);

  // Compares the 10-byte `givenTag` with the tag of everything deciphered (constant time) and
  // stores it in `tag`. Returns kOk (Reset, idle); kNotStarted; kTagMismatch (the stream stays
  // started, its context finished: Reset it before the next start).
  [[nodiscard]] vqCipherError FinishDecrypt(const uint8_t givenTag[kTagLength]);

  // Returns to idle: wipes the keys and the salt, verifier and tag fields. No failure.
  void Reset();

  // Replaces the source the salts are drawn from (tests inject a fixed one). Null restores the
  // system source.
  void SetEntropySource(vqEntropySource source);

  bool IsStarted() const { return started != 0; }

  int32_t started;
  CipherContext context;
  int8_t mode;
  uint8_t salt[16];
  uint8_t verifier[16];
  uint8_t tag[16];

 private:
  vqEntropySource entropy_;
};

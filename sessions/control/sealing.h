// Sealing and unsealing with the program's settings: the forms every session protocol calls. Each
// call copies the session key, the encryption mode and the compression level from AppGlobals once
// (the preferences may change the key while a worker seals), runs the sealing core (seal_core.h)
// and reports a failure through Report with the caller's lock flag, one line per quoted part.
//
// Results: 1 on success, 0 on failure (reported). `*cipherCode` is kOk unless the cipher refused;
// callers tell the user from it whether the peer holds another key (kWrongPassword) or the block
// was altered (kTagMismatch).
//
// Thread safety: any thread; the buffers are the caller's.
#pragma once

#include <cstdint>

#include "sessions/control/control_header.h"
#include "sessions/control/seal_core.h"
#include "sessions/control/wire_limits.h"
#include "support/crypto/cipher_error.h"
#include "support/text/byte_buffer.h"

class AppGlobals;

// The session key, mode and level of `app`, copied now (the key under textLock), with the system
// entropy source. Any thread.
SealSettings SealSettingsOf(const AppGlobals& app);

// Seals data[0..length) into `out` (its content replaced; left as it was on failure).
// Failure report: "Error encrypting SPPC BL" and one of "System is out of memory", "BL CM failed",
// "Buffer overflow" (more than kMaxBodyPlain bytes) or the cipher code's text (kBadMode when the
// configured mode is not 1 to 3: nothing is ever sent in clear).
int SealBlock(AppGlobals& app, int lockFlag, const uint8_t* data, uint32_t length,
              vqByteBuffer* out, vqCipherError* cipherCode);

// SealBlock in two steps (seal_core.h's SealDraft) under one copy of the settings: DraftSeal
// compresses and gives the sealed length, FinishSeal enciphers. Each reports as SealBlock.
int DraftSeal(AppGlobals& app, int lockFlag, const SealSettings& settings, const uint8_t* data,
              uint32_t length, SealDraft* draft, vqCipherError* cipherCode);
int FinishSeal(AppGlobals& app, int lockFlag, const SealSettings& settings, SealDraft* draft,
               vqByteBuffer* out, vqCipherError* cipherCode);

// Unseals the sealed block in `buffer` in place; on success the buffer holds the plain bytes, at
// most `plainCap` of them. Failure report: "Error decrypting SPPC BL" and one of
// "Buffer underflow" (12 bytes or less), "Buffer overflow", "System is out of memory",
// "BL UC failed" (a broken or cut stream, bytes after it, or more than `plainCap` plain bytes) or
// the cipher code's text (kBadMode also for a block in clear). After a cipher refusal the buffer
// holds the sealed bytes; after any later failure it is wiped and empty.
int UnsealBlock(AppGlobals& app, int lockFlag, vqByteBuffer* buffer, vqCipherError* cipherCode,
                uint32_t plainCap = kMaxBodyPlain);

// SealBlock over the header's 271 bytes. After SealBlock's report, a failure also reports
// "Error encrypting SPPC CT HDR" and the cipher code's text.
int EncryptControlHeader(AppGlobals& app, int lockFlag, const ControlHeader& header,
                         vqByteBuffer* out, vqCipherError* cipherCode);
// The same under settings the caller copied once for a header and its body.
int EncryptControlHeader(AppGlobals& app, int lockFlag, const SealSettings& settings,
                         const ControlHeader& header, vqByteBuffer* out,
                         vqCipherError* cipherCode);

// UnsealBlock of `buffer` capped at 271 plain bytes (the buffer is replaced by them), which must
// be exactly 271: they are copied into `*header`. After UnsealBlock's report, a failure also
// reports "Error decrypting SPPC CT HDR" and the cipher code's text; a shorter plain result
// reports "Error decrypting SPPC CT HDR", "Invalid CM SPPC CT HDR" with cipher code kOk. On
// failure `*header` is left as it was.
int DecryptControlHeader(AppGlobals& app, int lockFlag, ControlHeader* header,
                         vqByteBuffer* buffer, vqCipherError* cipherCode);

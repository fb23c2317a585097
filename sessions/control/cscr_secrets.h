// Secrets one side of the authentication exchange holds for a moment, wiped when they go, and the
// opening of a password certificate.
//
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>

#include "support/crypto/cipher_error.h"
#include "support/crypto/sealed_record.h"
#include "support/platform/wipe_secret.h"
#include "support/text/vq_string.h"

// A private copy of a key (the session key, or the key a user check gave).
struct KeyCopy {
  KeyCopy() = default;
  ~KeyCopy() { Wipe(); }
  KeyCopy(const KeyCopy&) = delete;
  KeyCopy& operator=(const KeyCopy&) = delete;
  void Wipe() { text.Reset(true); }
  vqString text;
};

// The key material of the session certificate, kept to refuse a client certificate that reflects
// it.
struct KeyMaterialCopy {
  KeyMaterialCopy() = default;
  ~KeyMaterialCopy() { WipeSecret(bytes, sizeof bytes); }
  KeyMaterialCopy(const KeyMaterialCopy&) = delete;
  KeyMaterialCopy& operator=(const KeyMaterialCopy&) = delete;
  uint8_t bytes[kKeyMaterialLength] = {};
};

inline const uint8_t* KeyBytes(const vqString& key) {
  return reinterpret_cast<const uint8_t*>(key.c_str());
}

// Opens the sealed buffer of *length bytes at `buffer` in place with `key` (DecryptBuffer), and
// refuses one in plain form (mode byte 0) with kBadMode: a peer without the key must not pass by
// sending its challenge or its answer unsealed.
[[nodiscard]] vqCipherError OpenPcert(uint8_t* buffer, uint32_t* length, const vqString& key);

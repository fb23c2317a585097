// Wiping the whole block of a byte buffer or a text that held a secret, now or when a scope ends.
// A buffer's bytes past its length and a text's bytes past its terminator may still hold earlier
// content, so the whole block is wiped, never only the length.
#pragma once

#include "support/platform/wipe_secret.h"
#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"

// Zero-fills the buffer's whole block; its length and block are kept. A buffer without a block is
// left alone.
inline void WipeBlock(vqByteBuffer& buffer) { WipeSecret(buffer.Data(), buffer.Capacity()); }

// Wipes a buffer's whole block, or empties a text with its block wiped (vqString::Reset(true)),
// when the guard goes out of scope, on every way out. A moved-from buffer or text holds nothing.
class WipeOnExit {
 public:
  explicit WipeOnExit(vqByteBuffer* buffer) : buffer_(buffer) {}
  explicit WipeOnExit(vqString* text) : text_(text) {}
  ~WipeOnExit() {
    if (buffer_ != nullptr) WipeBlock(*buffer_);
    if (text_ != nullptr) text_->Reset(true);
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  vqByteBuffer* buffer_ = nullptr;
  vqString* text_ = nullptr;
};

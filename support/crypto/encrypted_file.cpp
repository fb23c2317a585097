#include "support/crypto/encrypted_file.h"

#include <cstring>
#include <new>

#include "support/crypto/cipher_context.h"
#include "support/platform/replace_file.h"
#include "support/platform/wipe_secret.h"

vqEncryptedFile::vqEncryptedFile(uint32_t slotCount) {
  SetWriteOk(true);
  SetReadOk(true);
  extension_ = ".enc";
  password_.MarkSecret();  // every block the pass phrase passes through is wiped
  // A new cache has no device to flush to first, so the attach cannot fail.
  if (cache_.Allocate(slotCount == 0 ? 1 : slotCount) != nullptr) (void)cache_.Attach(this);
  stream_.Reset();
}

vqEncryptedFile::~vqEncryptedFile() {
  stream_.Reset();
  password_.Reset(true);
  // No piece is held between calls; Free only detaches this object before it goes away.
  (void)cache_.Free();
  // Only an abandoned call leaves a file open here: its replacement file is discarded below.
  (void)output_.Close();
  (void)input_.Close();
  DiscardReplacementFile(tempName_.c_str());
  ReleaseReplacementMark(markHold_);
}

void vqEncryptedFile::SetExtension(const char* extension) {
  extension_ = extension != nullptr ? extension : "";
}

void vqEncryptedFile::SetEntropySource(vqEntropySource source) {
  entropy_ = source != nullptr ? source : EntropyCallback;
  stream_.SetEntropySource(entropy_);
}

void vqEncryptedFile::BeginCall(bool encipher) {
  lastError_ = vqEncryptedFileError::kNone;
  errorText_ << vqClear;
  inputName_ << vqClear;
  outputName_ << vqClear;
  outputTotal_ = 0;
  dataTotal_ = 0;
  // A stream left started by an earlier failed call would refuse the next start.
  stream_.Reset();
  // A mode outside 1..3 must not be narrowed into a valid one: 0 makes the start refuse it.
  stream_.mode = static_cast<int8_t>(CipherModeValid(mode_) ? mode_ : 0);
  encipher_ = encipher;
  // A device that was not ready during an earlier call cleared these; the cache would otherwise
  // never write or load through this object again.
  SetWriteOk(true);
  SetReadOk(true);
}

void vqEncryptedFile::SetFailure(vqEncryptedFileError code, const char* detail) {
  lastError_ = code;
  FormatEncryptedFileMessage(code, detail, &errorText_);
}

void vqEncryptedFile::SetCipherFailure(vqEncryptedFileError code, vqCipherError cipherCode) {
  SetFailure(code, CipherErrorName(cipherCode));
}

int vqEncryptedFile::Fail(vqEncryptedFileError code, const char* detail) {
  SetFailure(code, detail);
  Abandon();
  return 0;
}

int vqEncryptedFile::FailCipher(vqEncryptedFileError code, vqCipherError cipherCode) {
  return Fail(code, CipherErrorName(cipherCode));
}

void vqEncryptedFile::Abandon() {
  // Clean-up after a failure that is already recorded; the replacement file is discarded.
  (void)output_.Close();
  (void)input_.Close();
  DiscardReplacementFile(tempName_.c_str());
  tempName_.Reset(true);
  ReleaseReplacementMark(markHold_);
  markHold_ = -1;
  stream_.Reset();
  password_.Reset(true);
}

bool vqEncryptedFile::WriteOut(const void* bytes, uint32_t length) {
  if (length == 0) return true;
  if (output_.Write(bytes, length) != vqDiskFileError::kNone) return false;
  outputTotal_ += length;
  return true;
}

bool vqEncryptedFile::ReadIn(void* bytes, uint32_t length) {
  return length == 0 || input_.Read(bytes, length) == vqDiskFileError::kNone;
}

bool vqEncryptedFile::WriteBlock(const uint8_t* buffer, uint32_t length, uint32_t key) {
  uint8_t* copy = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
  if (copy == nullptr) {
    SetFailure(vqEncryptedFileError::kWriteNoMemory);
    return false;
  }
  if (length > 0) std::memcpy(copy, buffer, length);
  bool ok = true;
  vqCipherError code =
      encipher_ ? stream_.EncryptChunk(copy, length) : stream_.DecryptChunk(copy, length);
  if (code != vqCipherError::kOk) {
    SetCipherFailure(vqEncryptedFileError::kBufferCrypt, code);
    ok = false;
  } else if (key == kEncryptedFileWriteKey) {
    if (!output_.IsReady()) {
      SetFailure(vqEncryptedFileError::kOutputNotReady, outputName_.c_str());
      SetWriteOk(false);
      ok = false;
    } else {
      SetWriteOk(true);
      ok = WriteOut(copy, length);
      if (!ok) SetFailure(vqEncryptedFileError::kBufferWrite, outputName_.c_str());
    }
  }
  WipeSecret(copy, length);
  delete[] copy;
  return ok;
}

bool vqEncryptedFile::ReadBlock(uint8_t* buffer, uint32_t length, uint32_t key) {
  if (key != kEncryptedFileWriteKey) return true;
  if (!input_.IsReady()) {
    SetFailure(vqEncryptedFileError::kInputNotReady, inputName_.c_str());
    SetReadOk(false);
    return false;
  }
  SetReadOk(true);
  if (!ReadIn(buffer, length)) {
    SetFailure(vqEncryptedFileError::kReadFailed, inputName_.c_str());
    SetReadOk(false);
    return false;
  }
  return true;
}

// vqEncryptedFile: writes a byte buffer to a file enciphered under a password and reads it back.
// The layout is in encrypted_file_format.h: a header, the file's own name as a sealed buffer, then
// the data in AES counter mode with the salt, verifier and tag of one cipher stream.
//
// Writing never touches the old file until the new one is complete: the bytes go to a fresh file
// (mode 0600) beside it, which is synced and renamed over the old name; any failure removes it and
// leaves the old file whole. Reading checks the whole file's length against its header before
// anything is allocated, and hands over the data only when its tag matches.
//
// Invariants:
// 1. Between calls no file is open, no cache slot is held, the cipher stream is not started and
//    the password copy is wiped; the data passes through one cache slot, whose copy is wiped
//    before the call returns.
// 2. Every failure leaves its code in LastError() and exactly one message in ErrorText() (empty
//    only for kOldVersion); a success leaves kNone and an empty message.
//
// Thread safety: none; an object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "support/crypto/cipher_stream.h"
#include "support/crypto/encrypted_file_error.h"
#include "support/crypto/random_pool.h"
#include "support/files/buffer_cache.h"
#include "support/files/buffered_stream.h"
#include "support/files/disk_file.h"
#include "support/text/byte_buffer.h"
#include "support/text/little_endian.h"
#include "support/text/vq_string.h"

// The cache key under which the data slot is written to the output, and the read key it carries
// (never read back: ReadBlock reads only for kEncryptedFileWriteKey).
inline constexpr uint32_t kEncryptedFileWriteKey = 3;
inline constexpr uint32_t kEncryptedFileReadKey = 5;
// Slots the application gives its enciphered files.
inline constexpr uint32_t kEncryptedFileSlots = 1024;

class vqEncryptedFile : public vqBufferedStream {
 public:
  // Both files closed, a cache of `slotCount` slots (0 is taken as 1) with this object as its
  // device, overwrite off, mode 3, extension ".enc", cipher stream reset. When the cache cannot be
  // allocated every call fails with kNoCache. Any thread (the object then belongs to it).
  explicit vqEncryptedFile(uint32_t slotCount = kEncryptedFileSlots);
  // Resets the cipher stream, wipes the password copy, detaches and frees the cache, closes both
  // files (a replacement file still being written is removed).
  ~vqEncryptedFile() override;

  vqEncryptedFile(const vqEncryptedFile&) = delete;
  vqEncryptedFile& operator=(const vqEncryptedFile&) = delete;

  // Enciphers `data` under `password` into the file named from `fileName` by the output-name rule
  // (encrypted_file_name.h); `fileName` itself goes into the header. Returns 1: the file is in
  // place, complete and synced, OutputName() names it. Returns 0 with LastError()/ErrorText():
  // kNoCache, kCryptInit (password of bad length, bad mode), kNoInputName (null or empty name),
  // kHeaderCrypt, kNameTooLong (the sealed name would pass 1024 bytes), kOpenOutput (no free name,
  // or the folder refuses a new file), kHeaderWrite, kSizeWrite, kSaltWrite, kVerifierWrite,
  // kWriteNoMemory, kBufferCrypt, kBufferWrite, kMacWrite, kSyncOutput, kReplaceOutput. On
  // failure nothing is left behind and a file of the output name is as it was; the caller's data
  // and password are never changed. The owning thread.
  [[nodiscard]] int EncryptToFile(const char* fileName, const vqByteBuffer& data,
                                  const vqString& password);

  // Deciphers the file `fileName` under `password`; the old contents of *output are wiped first
  // (its whole block). Returns 1 with the data in *output and 1002 in *version. Returns 0 with
  // *output empty and LastError()/ErrorText(): kNoCache, kNullInputName,
  // kOpenInput (missing, unreadable, not a regular file), kZeroLength, kBadLength (shorter than
  // 16 bytes, or bytes after the tag field), kHeaderRead, kOldVersion (*version 1001, empty
  // message), kBadVersion (*version 0), kBadCheckword, kIncomplete, kInvalidHeader, kNameRead,
  // kNameDecrypt (a wrong password lands here), kSizeRead, kSaltRead, kVerifierRead,
  // kDecryptInit, kReadNoMemory, kDataRead, kBufferCrypt, kMacRead, kInvalidMac (tag field cut
  // short), kMacMismatch (the data or its tag was changed). *version is 0 unless the header's
  // version was read; a null `version` is allowed. Deciphered bytes of a refused file are wiped,
  // never handed out. The owning thread.
  [[nodiscard]] int DecryptFromFile(const char* fileName, vqByteBuffer* output,
                                    const vqString& password, vqUInt32* version);

  // DecryptFromFile on the file already open in `cell` (read from its start), for a caller that
  // judged the open file before it is read; `fileName` names it in the messages. The cell is
  // taken and closed in every case; a null cell fails with kOpenInput.
  [[nodiscard]] int DecryptFromOpenFile(SysFileCell* cell, const char* fileName,
                                        vqByteBuffer* output, const vqString& password,
                                        vqUInt32* version);

  // Device operations of the cache. WriteBlock enciphers (or, while deciphering, deciphers) a
  // copy of buffer[0..length) with the cipher stream and, for key kEncryptedFileWriteKey, appends
  // it to the output file; other keys write nothing. True on success; false with kWriteNoMemory,
  // kBufferCrypt, kOutputNotReady (the output is not open; write-ok cleared) or kBufferWrite.
  // ReadBlock, for key kEncryptedFileWriteKey only, reads `length` bytes at the input's current
  // position; false with kInputNotReady (read-ok cleared) or kReadFailed (read-ok cleared).
  // Called by the cache during the calls above; the owning thread.
  [[nodiscard]] bool ReadBlock(uint8_t* buffer, uint32_t length, uint32_t key) override;
  [[nodiscard]] bool WriteBlock(const uint8_t* buffer, uint32_t length, uint32_t key) override;

  // Settings for the next calls, and the results of the last one. The owning thread.
  void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
  // AES-128, AES-192, AES-256 for 1, 2, 3; another value makes EncryptToFile fail (kCryptInit).
  void SetMode(int mode) { mode_ = mode; }
  // The text appended to output names (".enc" by default); null counts as empty.
  void SetExtension(const char* extension);
  // The source both salts of EncryptToFile are drawn from, the sealed name's and the data's
  // (tests inject a fixed one to get repeatable files). Null restores the system source.
  void SetEntropySource(vqEntropySource source);

  vqEncryptedFileError LastError() const { return lastError_; }
  // The message of the last failure (empty after a success).
  const char* ErrorText() const { return errorText_.c_str(); }
  const vqString& InputName() const { return inputName_; }
  const vqString& OutputName() const { return outputName_; }
  // Bytes written to the output by the last EncryptToFile, and data bytes enciphered or
  // deciphered by the last call.
  uint64_t OutputTotal() const { return outputTotal_; }
  uint64_t DataTotal() const { return dataTotal_; }

 private:
  // Clears the message, names and totals, resets the cipher stream, gives it the mode and sets the
  // direction and both device flags.
  void BeginCall(bool encipher);
  // Stores `code` and its message with `detail` (a null detail counts as empty).
  void SetFailure(vqEncryptedFileError code, const char* detail = nullptr);
  void SetCipherFailure(vqEncryptedFileError code, vqCipherError cipherCode);
  // SetFailure, then Abandon; returns 0 for the caller to return.
  int Fail(vqEncryptedFileError code, const char* detail = nullptr);
  int FailCipher(vqEncryptedFileError code, vqCipherError cipherCode);
  // Ends a failed call: closes both files, removes an unfinished replacement file, resets the
  // stream and wipes the password copy.
  void Abandon();
  // Writes at the output's current position and counts the bytes; false on failure.
  bool WriteOut(const void* bytes, uint32_t length);
  // Reads at the input's current position; false unless every byte was read.
  bool ReadIn(void* bytes, uint32_t length);
  // Creates the replacement file beside the output name and attaches the output to it.
  bool OpenOutput();
  // Header, sealed name, data length, salt and verifier fields; on failure the call is failed.
  bool WriteHeader(const vqByteBuffer& sealedName);
  // The data through the cache: one slot with the data's copy, written back through WriteBlock
  // and wiped. On failure the message is set (the call is not yet failed).
  bool WriteData(const vqByteBuffer& data);
  // Tag field, sync, close and rename; returns the call's result.
  int FinishOutput();

  vqDiskFile output_;
  vqDiskFile input_;
  vqBufferCache cache_;
  vqUInt32 dataLength_;
  bool overwrite_ = false;
  int mode_ = 3;
  vqString inputName_;
  vqString outputName_;
  vqString extension_;
  vqEntropySource entropy_ = EntropyCallback;
  bool encipher_ = true;
  uint64_t outputTotal_ = 0;
  uint64_t dataTotal_ = 0;
  vqEncryptedFileError lastError_ = vqEncryptedFileError::kNone;
  vqString errorText_;
  vqString password_;
  vqCipherStream stream_;
  // The replacement file being written (empty when none), and a hold of its live writer's mark
  // that lasts from its making past the close until the commit (-1 when none).
  vqString tempName_;
  int markHold_ = -1;
};

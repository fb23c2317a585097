// Reading an enciphered file: every length is checked against the file's own length before
// anything is read or allocated, and the data is handed over only when its tag matches.
#include <utility>

#include "support/crypto/cipher_context.h"
#include "support/crypto/encrypted_file.h"
#include "support/crypto/encrypted_file_format.h"
#include "support/crypto/sealed_buffer.h"
#include "support/platform/sys_file.h"
#include "support/platform/wipe_secret.h"
#include "support/text/wipe_on_exit.h"

int vqEncryptedFile::DecryptFromFile(const char* fileName, vqByteBuffer* output,
                                     const vqString& password, vqUInt32* version) {
  SysFileCell* cell =
      fileName != nullptr && fileName[0] != '\0' ? SysFileOpen(fileName, 0) : nullptr;
  return DecryptFromOpenFile(cell, fileName, output, password, version);
}

int vqEncryptedFile::DecryptFromOpenFile(SysFileCell* cell, const char* fileName,
                                         vqByteBuffer* output, const vqString& password,
                                         vqUInt32* version) {
  vqUInt32 unused;
  if (version == nullptr) version = &unused;
  // The buffer often holds an earlier secret: wipe it rather than only marking it empty, since a
  // success below replaces (and frees) its block.
  WipeSecret(output->Data(), output->Capacity());
  output->Clear();
  *version = 0u;
  BeginCall(false);
  if (cache_.SlotCount() == 0) {
    (void)SysFileClose(cell);
    return Fail(vqEncryptedFileError::kNoCache);
  }
  if (fileName == nullptr || fileName[0] == '\0') {
    (void)SysFileClose(cell);
    return Fail(vqEncryptedFileError::kNullInputName);
  }
  inputName_ = fileName;
  if (cell == nullptr || input_.Attach(cell, kDiskFileRead) != vqDiskFileError::kNone) {
    return Fail(vqEncryptedFileError::kOpenInput, fileName);
  }
  const uint64_t fileLength = input_.Size();
  if (fileLength == 0) return Fail(vqEncryptedFileError::kZeroLength, fileName);
  password_ = password;
  if (fileLength < kEncryptedFileHeaderSize) return Fail(vqEncryptedFileError::kBadLength);

  uint8_t image[kEncryptedFileHeaderSize];
  if (!ReadIn(image, sizeof image)) return Fail(vqEncryptedFileError::kHeaderRead);
  vqEncryptedFileHeader header;
  vqEncryptedFileError checked = DecodeEncryptedFileHeader(image, fileLength, &header);
  if (header.version == kEncryptedFileVersion || header.version == kEncryptedFileOldVersion) {
    *version = header.version;
  }
  if (checked != vqEncryptedFileError::kNone) return Fail(checked);

  // The name is only checked (it proves the password before the data is touched), not kept.
  uint8_t name[kEncryptedFileMaxNameLength] = {};
  if (!ReadIn(name, header.nameLength)) return Fail(vqEncryptedFileError::kNameRead);
  uint32_t nameLength = header.nameLength;
  vqCipherError code = DecryptBuffer(name, &nameLength,
                                     reinterpret_cast<const uint8_t*>(password_.c_str()),
                                     password_.Length());
  WipeSecret(name, sizeof name);
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kNameDecrypt, code);

  vqUInt32 dataLength;
  uint8_t salt[kEncryptedFileFieldSize];
  uint8_t verifier[kEncryptedFileFieldSize];
  if (!ReadIn(&dataLength, 4)) return Fail(vqEncryptedFileError::kSizeRead);
  dataLength_ = dataLength;
  checked = CheckEncryptedFileLength(fileLength, header.nameLength, dataLength.Get());
  if (checked != vqEncryptedFileError::kNone) return Fail(checked);
  if (!ReadIn(salt, sizeof salt)) return Fail(vqEncryptedFileError::kSaltRead);
  if (!ReadIn(verifier, sizeof verifier)) return Fail(vqEncryptedFileError::kVerifierRead);

  // A mode word beyond 1..3 must be refused as it is, not narrowed into a valid mode.
  if (header.mode < 1 || header.mode > 3) {
    return FailCipher(vqEncryptedFileError::kDecryptInit, vqCipherError::kBadMode);
  }
  code = stream_.StartDecrypt(password_, static_cast<int>(header.mode), salt, verifier);
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kDecryptInit, code);

  vqByteBuffer data;
  WipeOnExit wipe(&data);
  if (data.Allocate(dataLength.Get()) == nullptr) return Fail(vqEncryptedFileError::kReadNoMemory);
  if (!ReadIn(data.Data(), data.Length())) return Fail(vqEncryptedFileError::kDataRead);
  code = stream_.DecryptChunk(data.Data(), data.Length());
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kBufferCrypt, code);
  uint8_t tag[kEncryptedFileFieldSize];
  if (!ReadIn(tag, sizeof tag)) return Fail(vqEncryptedFileError::kMacRead);
  code = stream_.FinishDecrypt(tag);
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kMacMismatch, code);

  dataTotal_ += data.Length();
  (void)input_.Close();  // read in full: closing a file opened for reading loses nothing
  password_.Reset(true);
  *output = std::move(data);
  return 1;
}

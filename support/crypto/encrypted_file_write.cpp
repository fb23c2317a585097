// Writing an enciphered file: header, sealed name, the data's salt and verifier, the data through
// the cache, the tag; all into a replacement file that is renamed over the output name at the end.
#include <memory>
#include <new>

#include "support/crypto/encrypted_file.h"
#include "support/crypto/encrypted_file_format.h"
#include "support/crypto/encrypted_file_name.h"
#include "support/crypto/sealed_buffer.h"
#include "support/platform/replace_file.h"
#include "support/platform/wipe_secret.h"

int vqEncryptedFile::EncryptToFile(const char* fileName, const vqByteBuffer& data,
                                   const vqString& password) {
  BeginCall(true);
  if (cache_.SlotCount() == 0) return Fail(vqEncryptedFileError::kNoCache);
  vqCipherError code = stream_.StartEncrypt(password);
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kCryptInit, code);
  inputName_ = fileName;
  dataLength_ = data.Length();
  password_ = password;

  vqEncryptedFileError named =
      MakeEncryptedOutputName(inputName_, extension_, overwrite_, &outputName_);
  if (named != vqEncryptedFileError::kNone) return Fail(named, outputName_.c_str());

  // The name travels sealed under its own salt; the caller's text is left as it is.
  vqByteBuffer sealedName;
  if (sealedName.Assign(inputName_.c_str(), inputName_.Length()) == 0) {
    return FailCipher(vqEncryptedFileError::kHeaderCrypt, vqCipherError::kNoMemory);
  }
  code = EncryptBuffer(&sealedName, reinterpret_cast<const uint8_t*>(password_.c_str()),
                       password_.Length(), static_cast<int8_t>(mode_), entropy_);
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kHeaderCrypt, code);
  // A reader refuses a longer name; such a file could never be read back.
  if (sealedName.Length() > kEncryptedFileMaxNameLength) {
    return Fail(vqEncryptedFileError::kNameTooLong, inputName_.c_str());
  }

  if (!OpenOutput()) return Fail(vqEncryptedFileError::kOpenOutput, outputName_.c_str());
  if (!WriteHeader(sealedName)) return 0;
  if (!WriteData(data)) {
    Abandon();
    return 0;
  }
  return FinishOutput();
}

bool vqEncryptedFile::OpenOutput() {
  const size_t room = outputName_.Length() + kReplacementNameExtra;
  std::unique_ptr<char[]> temp(new (std::nothrow) char[room]);
  if (temp == nullptr) return false;
  SysFileCell* cell = CreateReplacementFile(outputName_.c_str(), temp.get(), room);
  if (cell == nullptr) return false;
  if (tempName_.Assign(temp.get()) == 0) {
    // Without its name kept the file could not be removed later: give it up now.
    SysFileClose(cell);
    DiscardReplacementFile(temp.get());
    return false;
  }
  // The output is closed before the rename, to see the close's error: until the rename the hold
  // keeps the file marked as a live writer's, so that another instance's sweep of dead writers'
  // files never takes it (RemoveReplacementLeftovers).
  markHold_ = HoldReplacementMark(cell);
  return output_.Attach(cell, kDiskFileReadWrite) == vqDiskFileError::kNone && output_.IsReady();
}

bool vqEncryptedFile::WriteHeader(const vqByteBuffer& sealedName) {
  const char* name = outputName_.c_str();
  uint8_t header[kEncryptedFileHeaderSize];
  EncodeEncryptedFileHeader({kEncryptedFileVersion, kEncryptedFileCheckword,
                             static_cast<uint32_t>(mode_), sealedName.Length()},
                            header);
  if (!WriteOut(header, sizeof header) || !WriteOut(sealedName.Data(), sealedName.Length())) {
    Fail(vqEncryptedFileError::kHeaderWrite, name);
    return false;
  }
  if (!WriteOut(dataLength_.Bytes().data(), 4)) {
    Fail(vqEncryptedFileError::kSizeWrite, name);
    return false;
  }
  if (!WriteOut(stream_.salt, kEncryptedFileFieldSize)) {
    Fail(vqEncryptedFileError::kSaltWrite, name);
    return false;
  }
  if (!WriteOut(stream_.verifier, kEncryptedFileFieldSize)) {
    Fail(vqEncryptedFileError::kVerifierWrite, name);
    return false;
  }
  return true;
}

bool vqEncryptedFile::WriteData(const vqByteBuffer& data) {
  vqCacheSlot* slot = cache_.Claim(kEncryptedFileWriteKey, kEncryptedFileReadKey, 0);
  if (slot == nullptr) {
    SetFailure(vqEncryptedFileError::kWriteNoMemory);
    return false;
  }
  bool ok = slot->Data().Assign(data.Data(), data.Length()) != 0;
  if (!ok) {
    SetFailure(vqEncryptedFileError::kWriteNoMemory);
  } else {
    ok = cache_.Flush();
    if (!ok && lastError_ == vqEncryptedFileError::kNone) {
      SetFailure(vqEncryptedFileError::kBufferWrite, outputName_.c_str());
    }
  }
  // The slot holds the plain data: wipe it, and release the slot even when the device refused
  // the piece (an empty piece is released without a write), so nothing of this call can reach a
  // later one.
  WipeSecret(slot->Data().Data(), slot->Data().Capacity());
  slot->Data().Clear();
  if (slot->InUse()) {
    SetWriteOk(true);
    (void)cache_.Flush();  // the piece is empty now: the flush only releases the slot
  }
  if (ok) dataTotal_ += data.Length();
  return ok;
}

int vqEncryptedFile::FinishOutput() {
  const char* name = outputName_.c_str();
  vqCipherError code = stream_.FinishEncrypt();
  if (code != vqCipherError::kOk) return FailCipher(vqEncryptedFileError::kBufferCrypt, code);
  if (!WriteOut(stream_.tag, kEncryptedFileFieldSize)) {
    return Fail(vqEncryptedFileError::kMacWrite, name);
  }
  // Synced before the rename, so that the new name never points at data still in flight.
  if (output_.Flush() != vqDiskFileError::kNone || output_.Close() != vqDiskFileError::kNone) {
    return Fail(vqEncryptedFileError::kSyncOutput, name);
  }
  // Without overwrite the name was chosen because it was free; a file that took it since stays.
  if (!CommitReplacementFile(tempName_.c_str(), name, overwrite_)) {
    return Fail(vqEncryptedFileError::kReplaceOutput, name);
  }
  tempName_.Reset(true);
  ReleaseReplacementMark(markHold_);
  markHold_ = -1;
  password_.Reset(true);
  return 1;
}

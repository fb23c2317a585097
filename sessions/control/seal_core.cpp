/*
 * Seals blocks by compressing and then encrypting them, and opens them in the reverse order.
 * Sealing has two steps: the draft holds the compressed bytes and the length they will have once
 * sealed, and finishing encrypts them in place and hands them out. Both steps need the same
 * settings, because the drafted length depends on the mode. The control header calls run a
 * fixed-size structure through the same path. A cipher code other than kOk comes only with
 * kCipherFailed; other failures are told by the status alone.
 */
#include "sessions/control/seal_core.h"

#include <cstring>

#include "sessions/control/block_compression.h"
#include "sessions/control/wiped_bytes.h"
#include "support/crypto/cipher_context.h"
#include "support/crypto/sealed_buffer.h"
#include "support/platform/wipe_secret.h"

namespace {

// Room every receiver of the wire format gives a block when it expands it: 2 x its length + 140
// bytes.
uint64_t ExpansionRoom(uint64_t length) { return 2 * length + 140; }

const uint8_t* KeyBytes(const SealSettings& settings) {
  return reinterpret_cast<const uint8_t*>(settings.key.c_str());
}

}  // namespace

// `cipherCode` matters only for kCipherFailed; the other texts ignore it.
const char* SealStatusText(SealStatus status, vqCipherError cipherCode) {
  switch (status) {
    case SealStatus::kOk: return "";
    case SealStatus::kNoMemory: return "System is out of memory";
    case SealStatus::kCompressFailed: return "BL CM failed";
    case SealStatus::kCipherFailed: return CipherErrorName(cipherCode);
    case SealStatus::kUnderflow: return "Buffer underflow";
    case SealStatus::kOverflow: return "Buffer overflow";
    case SealStatus::kExpandFailed: return "BL UC failed";
    case SealStatus::kBadHeaderLength: return "Invalid CM SPPC CT HDR";
  }
  return "";
}

SealStatus DraftSealWith(const SealSettings& settings, const uint8_t* data, uint32_t length,
                         SealDraft* draft, vqCipherError* cipherCode) {
  *cipherCode = vqCipherError::kOk;
  // Checked first, so that the length is bounded before the room computed from it is narrowed to
  // 32 bits.
  if (length > kMaxBodyPlain) return SealStatus::kOverflow;
  // Mode 0 would send the block in clear: never, whatever the settings say.
  if (!CipherModeValid(settings.mode)) {
    *cipherCode = vqCipherError::kBadMode;
    return SealStatus::kCipherFailed;
  }
  if (vqCipherError e = CheckPasswordLength(settings.key.Length()); e != vqCipherError::kOk) {
    *cipherCode = e;
    return SealStatus::kCipherFailed;
  }
  const uint32_t capacity = static_cast<uint32_t>(ExpansionRoom(length));
  // This one buffer serves both steps: the compressed bytes are later encrypted where they lie, so
  // its capacity must also hold what sealing adds. 100 plain bytes get 340.
  if (!draft->work.Allocate(capacity)) return SealStatus::kNoMemory;

  uint32_t compressed = 0;
  if (!CompressBlock(data, length, settings.level, draft->work.Data(), capacity, &compressed)) {
    return SealStatus::kCompressFailed;
  }
  // A receiver that bounds expansion by 2 x sealed length + 140 could not expand a block that
  // compressed this well; stored form always fits that bound.
  if (ExpansionRoom(SealedLength(compressed, settings.mode)) < length &&
      !CompressBlock(data, length, 0, draft->work.Data(), capacity, &compressed)) {
    return SealStatus::kCompressFailed;
  }
  // Describes whichever pass was kept. If 10000 plain bytes first seal to 4000, the receiver's
  // room is 8140, too little, so the level 0 pass has overwritten the first; at 5000 the room is
  // 10140 and the first pass stays.
  draft->compressed = compressed;
  draft->sealedLength = SealedLength(compressed, settings.mode);
  return SealStatus::kOk;
}

SealStatus FinishSealWith(const SealSettings& settings, SealDraft* draft, vqByteBuffer* out,
                          vqCipherError* cipherCode) {
  *cipherCode = vqCipherError::kOk;
  uint32_t sealed = draft->compressed;
  // `sealed` goes in as the compressed length and comes back as the sealed one; the capacity
  // passed is that of the whole work buffer.
  const vqCipherError e = EncryptBuffer(
      draft->work.Data(), static_cast<uint32_t>(draft->work.Size()), &sealed, KeyBytes(settings),
      settings.key.Length(), static_cast<int8_t>(settings.mode), settings.entropy);
  if (e != vqCipherError::kOk) {
    *cipherCode = e;
    // The work buffer is freed on failure as well as success, so a draft can be finished only
    // once; another try starts from a new draft.
    draft->work.Free();
    return SealStatus::kCipherFailed;
  }
  const bool assigned = out->Assign(draft->work.Data(), sealed) != 0;
  draft->work.Free();
  return assigned ? SealStatus::kOk : SealStatus::kNoMemory;
}

SealStatus SealBlockWith(const SealSettings& settings, const uint8_t* data, uint32_t length,
                         vqByteBuffer* out, vqCipherError* cipherCode) {
  SealDraft draft;
  const SealStatus drafted = DraftSealWith(settings, data, length, &draft, cipherCode);
  if (drafted != SealStatus::kOk) return drafted;
  return FinishSealWith(settings, &draft, out, cipherCode);
}

SealStatus UnsealBlockWith(const SealSettings& settings, vqByteBuffer* buffer, uint32_t plainCap,
                           vqCipherError* cipherCode) {
  *cipherCode = vqCipherError::kOk;
  const uint32_t sealed = buffer->Length();
  // A block of exactly the minimum is refused too. Passing this test also means there is a first
  // byte for the mode check below to read.
  if (sealed <= kMinSealedBlock) return SealStatus::kUnderflow;
  // The room is computed in 64 bits so that the sum cannot wrap before the comparison: 2147483577
  // sealed bytes still pass, one more does not.
  if (ExpansionRoom(sealed) > UINT32_MAX) return SealStatus::kOverflow;
  // A plain block would be taken as it stands: refuse it before the cipher sees it.
  if (buffer->Data()[0] == 0) {
    *cipherCode = vqCipherError::kBadMode;
    return SealStatus::kCipherFailed;
  }
  // Works in place: afterwards `buffer` holds the compressed stream and its length, which the
  // expansion reads.
  const vqCipherError e = DecryptBuffer(buffer, KeyBytes(settings), settings.key.Length());
  if (e != vqCipherError::kOk) {
    *cipherCode = e;
    return SealStatus::kCipherFailed;
  }

  WipedBytes plain;
  uint32_t plainLength = 0;
  const ExpandResult expanded =
      ExpandBlock(buffer->Data(), buffer->Length(), plainCap, &plain, &plainLength);
  // The deciphered stream is plain data too: it does not outlive this call.
  WipeSecret(buffer->Data(), buffer->Length());
  // Comes after the wipe, which needs the length, and before the result is looked at, so a failed
  // expansion leaves the caller an empty buffer.
  buffer->Clear();
  if (expanded == ExpandResult::kNoMemory) return SealStatus::kNoMemory;
  if (expanded != ExpandResult::kOk) return SealStatus::kExpandFailed;
  if (buffer->Assign(plain.Data(), plainLength) == 0) return SealStatus::kNoMemory;
  return SealStatus::kOk;
}

SealStatus EncryptControlHeaderWith(const SealSettings& settings, const ControlHeader& header,
                                    vqByteBuffer* out, vqCipherError* cipherCode) {
  // The structure's bytes are sealed as they lie in memory, so a change to its layout changes what
  // the other side must read.
  return SealBlockWith(settings, reinterpret_cast<const uint8_t*>(&header), ControlHeader::Size(),
                       out, cipherCode);
}

SealStatus DecryptControlHeaderWith(const SealSettings& settings, ControlHeader* header,
                                    vqByteBuffer* buffer, vqCipherError* cipherCode) {
  const SealStatus status = UnsealBlockWith(settings, buffer, kMaxControlHeaderPlain, cipherCode);
  if (status != SealStatus::kOk) return status;
  // The cap given to the expansion is only an upper bound; the exact size is required here, before
  // the copy reads that many bytes. Until this passes, `*header` is untouched.
  if (buffer->Length() != ControlHeader::Size()) return SealStatus::kBadHeaderLength;
  // Clears the whole object first, so any bytes beyond ControlHeader::Size() are zero rather than
  // left from earlier use.
  std::memset(static_cast<void*>(header), 0, sizeof *header);
  std::memcpy(static_cast<void*>(header), buffer->Data(), ControlHeader::Size());
  return SealStatus::kOk;
}

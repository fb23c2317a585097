/*
 * Runs each seal or unseal of the core with settings copied from the program, and turns its status
 * into 1 or a reported 0. The forms without a settings argument copy the key, mode and level on
 * each call; the others use the caller's copy, so a header and its body, or a draft and its
 * finish, stay under one key. Header forms add a report line of their own to the block's.
 */
#include "sessions/control/sealing.h"

#include "app/app_globals.h"
#include "app/report.h"

namespace {

constexpr const char* kSealFailed = "Error encrypting SPPC BL";
constexpr const char* kUnsealFailed = "Error decrypting SPPC BL";

}  // namespace

// The entropy source is not set here, so it keeps the record's default.
SealSettings SealSettingsOf(const AppGlobals& app) {
  SealSettings settings;
  settings.key = app.CopyShared(app.sessionKey);
  settings.mode = app.encryptionMode.load();
  settings.level = app.compressionLevel.load();
  return settings;
}

namespace {

int SealReported(AppGlobals& app, int lockFlag, SealStatus status, vqCipherError cipherCode) {
  if (status == SealStatus::kOk) return 1;
  Report(app, lockFlag, kSealFailed, SealStatusText(status, cipherCode));
  return 0;
}

}  // namespace

int SealBlock(AppGlobals& app, int lockFlag, const uint8_t* data, uint32_t length,
              vqByteBuffer* out, vqCipherError* cipherCode) {
  return SealReported(app, lockFlag,
                      SealBlockWith(SealSettingsOf(app), data, length, out, cipherCode),
                      *cipherCode);
}

// Pass the same `settings` to FinishSeal: the mode and key are checked here, not against a later
// copy.
int DraftSeal(AppGlobals& app, int lockFlag, const SealSettings& settings, const uint8_t* data,
              uint32_t length, SealDraft* draft, vqCipherError* cipherCode) {
  return SealReported(app, lockFlag, DraftSealWith(settings, data, length, draft, cipherCode),
                      *cipherCode);
}

int FinishSeal(AppGlobals& app, int lockFlag, const SealSettings& settings, SealDraft* draft,
               vqByteBuffer* out, vqCipherError* cipherCode) {
  return SealReported(app, lockFlag, FinishSealWith(settings, draft, out, cipherCode),
                      *cipherCode);
}

int UnsealBlock(AppGlobals& app, int lockFlag, vqByteBuffer* buffer, vqCipherError* cipherCode,
                uint32_t plainCap) {
  // The settings are a temporary, so the copied key is wiped when this statement ends, before
  // anything is reported.
  const SealStatus status = UnsealBlockWith(SealSettingsOf(app), buffer, plainCap, cipherCode);
  if (status == SealStatus::kOk) return 1;
  Report(app, lockFlag, kUnsealFailed, SealStatusText(status, *cipherCode));
  return 0;
}

int EncryptControlHeader(AppGlobals& app, int lockFlag, const ControlHeader& header,
                         vqByteBuffer* out, vqCipherError* cipherCode) {
  return EncryptControlHeader(app, lockFlag, SealSettingsOf(app), header, out, cipherCode);
}

int EncryptControlHeader(AppGlobals& app, int lockFlag, const SealSettings& settings,
                         const ControlHeader& header, vqByteBuffer* out,
                         vqCipherError* cipherCode) {
  const SealStatus status = EncryptControlHeaderWith(settings, header, out, cipherCode);
  // A failure outside the cipher leaves the code at kOk: a refused level reports "BL CM failed"
  // first, then the name of kOk.
  if (SealReported(app, lockFlag, status, *cipherCode) == 1) return 1;
  Report(app, lockFlag, "Error encrypting SPPC CT HDR", CipherErrorName(*cipherCode));
  return 0;
}

int DecryptControlHeader(AppGlobals& app, int lockFlag, ControlHeader* header,
                         vqByteBuffer* buffer, vqCipherError* cipherCode) {
  const SealStatus status =
      DecryptControlHeaderWith(SealSettingsOf(app), header, buffer, cipherCode);
  if (status == SealStatus::kOk) return 1;
  // The block itself unsealed, so only the header line is reported. A plain result of 270 bytes
  // comes here; one of 272 passes the cap, is kExpandFailed and takes the two reports below.
  if (status == SealStatus::kBadHeaderLength) {
    Report(app, lockFlag, "Error decrypting SPPC CT HDR", SealStatusText(status, *cipherCode));
    return 0;
  }
  Report(app, lockFlag, kUnsealFailed, SealStatusText(status, *cipherCode));
  Report(app, lockFlag, "Error decrypting SPPC CT HDR", CipherErrorName(*cipherCode));
  return 0;
}

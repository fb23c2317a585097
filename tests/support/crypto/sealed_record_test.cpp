/*
 * Checks password-sealed records: sealing must agree with a separately computed reference, opening
 * must give the plaintext back, and refusals must leave buffers untouched. Sealing works in place
 * on the caller's bytes and fills the record's fields; opening works on the record alone, taking
 * keys from its stored key material instead of a password, and deciphers its ciphertext in place.
 * Because both overwrite their input, the tests copy a buffer before any call that may change it
 * and compare against the copy.
 */
#include "support/crypto/sealed_record.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"

namespace {

// Returns a copy, so a snapshot stays valid after the record is sealed, opened or wiped again.
Bytes Of(const vqByteBuffer& buffer) {
  return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// The data is passed by pointer because sealing enciphers it where it lies; a caller that needs
// the plaintext later must keep its own copy.
vqCipherError SealText(vqSealedRecord* record, const char* password, Bytes* data, int keySize,
                       vqEntropySource entropy = EntropyCallback) {
  vqString pass(password);
  return SealRecord(record, pass, data->data(), static_cast<uint32_t>(data->size()), keySize,
                    entropy);
}

// Round trip for every key size; the fields hold what an independent implementation expects
// (its PBKDF2 gives the key material, its AES and HMAC the ciphertext and tag).
TEST(SealedRecordTest, RoundTripAndFieldsMatchOpenSsl) {
  const Bytes original = FromText("a certificate of sorts, 40 bytes long..");
  for (int keySize : {16, 24, 32}) {
    SCOPED_TRACE(keySize);
    // Key sizes 16, 24 and 32 give modes 1, 2 and 3, and so salts of 8, 12 and 16 bytes.
    const int mode = keySize / 8 - 1;
    vqSealedRecord record;
    Bytes data = original;
    ASSERT_EQ(SealText(&record, "record password", &data, keySize), vqCipherError::kOk);
    EXPECT_EQ(record.mode, mode);
    EXPECT_EQ(Of(record.ciphertext), data) << "the caller's data is left enciphered";
    ASSERT_EQ(record.salt.Length(), 4u * mode + 4);
    ASSERT_EQ(record.keyMaterial.Length(), 66u);

    const Bytes password = FromText("record password");
    // Two keys of the key size plus a 2-byte verifier: 34, 50 or 66 bytes for modes 1, 2 and 3.
    // The field is 66 bytes long in each mode, so the shorter results are followed by zeros.
    const size_t derivedLength = 2 * (8 * mode + 8) + 2;
    Bytes derived = RefPbkdf2(password, Of(record.salt), 1000, derivedLength);
    Bytes keyMaterial = Of(record.keyMaterial);
    EXPECT_EQ(Bytes(keyMaterial.begin(), keyMaterial.begin() + derivedLength), derived);
    EXPECT_EQ(Bytes(keyMaterial.begin() + derivedLength, keyMaterial.end()),
              Bytes(66 - derivedLength, 0));
    // The reference gets the record's own salt, since sealing chose it, and the untouched
    // original, since data is ciphertext by now.
    RefSealed ref = RefSeal(mode, password, Of(record.salt), original);
    EXPECT_EQ(Of(record.verifier), ref.verifier);
    EXPECT_EQ(Of(record.ciphertext), ref.ciphertext);
    EXPECT_EQ(Of(record.tag), ref.tag);

    // Must come after the ciphertext comparisons, because opening replaces the ciphertext with the
    // plaintext.
    ASSERT_EQ(OpenSealedRecord(&record), vqCipherError::kOk);
    EXPECT_EQ(Of(record.ciphertext), original);
  }
}

TEST(SealedRecordTest, SealRefusalsLeaveRecordAndDataAlone) {
  const struct {
    const char* name;
    // Null stands for the 129-character password built below.
    const char* password;
    int keySize;
    vqCipherError expected;
  } cases[] = {
      {"key size 20", "long enough", 20, vqCipherError::kBadMode},
      {"key size 0", "long enough", 0, vqCipherError::kBadMode},
      {"7-byte password", "1234567", 32, vqCipherError::kPasswordTooShort},
      {"129-byte password", nullptr, 32, vqCipherError::kPasswordTooLong},
  };
  const std::string longPassword(129, 'p');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vqSealedRecord record;
    Bytes first = FromText("earlier value");
    // A successful seal first gives the record contents that a refused second seal could disturb.
    ASSERT_EQ(SealText(&record, "the first password", &first, 32), vqCipherError::kOk);
    const Bytes salt = Of(record.salt), ciphertext = Of(record.ciphertext);
    Bytes data = FromText("some data");
    const char* password = c.password != nullptr ? c.password : longPassword.c_str();
    EXPECT_EQ(SealText(&record, password, &data, c.keySize), c.expected);
    EXPECT_EQ(data, FromText("some data"));
    EXPECT_EQ(Of(record.salt), salt);
    EXPECT_EQ(Of(record.ciphertext), ciphertext);
  }
}

// Each malformed field is named by its own code, and a failed open leaves the ciphertext as it
// was (the tag is checked before anything is deciphered).
TEST(SealedRecordTest, OpenRefusals) {
  const struct {
    const char* name;
    void (*spoil)(vqSealedRecord*);
    vqCipherError expected;
  } cases[] = {
      {"mode 0", [](vqSealedRecord* r) { r->mode = 0; }, vqCipherError::kBadMode},
      {"mode 4", [](vqSealedRecord* r) { r->mode = 4; }, vqCipherError::kBadMode},
      {"salt of mode 2's length", [](vqSealedRecord* r) { EXPECT_TRUE(r->salt.Resize(12, true)); },
       vqCipherError::kBadSaltLength},
      {"50-byte key material",
       [](vqSealedRecord* r) { EXPECT_TRUE(r->keyMaterial.Resize(50, true)); },
       vqCipherError::kBadKeyMaterial},
      {"3-byte verifier", [](vqSealedRecord* r) { EXPECT_TRUE(r->verifier.Resize(3, true)); },
       vqCipherError::kBadVerifierLength},
      {"9-byte tag", [](vqSealedRecord* r) { EXPECT_TRUE(r->tag.Resize(9, true)); },
       vqCipherError::kBadTagLength},
      {"verifier changed", [](vqSealedRecord* r) { r->verifier.Data()[1] ^= 1; },
       vqCipherError::kTagMismatch},
      {"key material's verifier changed", [](vqSealedRecord* r) { r->keyMaterial.Data()[64] ^= 1; },
       vqCipherError::kTagMismatch},
      {"HMAC key changed", [](vqSealedRecord* r) { r->keyMaterial.Data()[40] ^= 1; },
       vqCipherError::kTagMismatch},
      {"ciphertext changed", [](vqSealedRecord* r) { r->ciphertext.Data()[3] ^= 1; },
       vqCipherError::kTagMismatch},
      {"tag changed", [](vqSealedRecord* r) { r->tag.Data()[9] ^= 1; },
       vqCipherError::kTagMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vqSealedRecord record;
    Bytes data = FromText("the chatroom password");
    ASSERT_EQ(SealText(&record, "session key text", &data, 32), vqCipherError::kOk);
    c.spoil(&record);
    // Taken after the spoiling, since one case alters the ciphertext itself and the open must keep
    // even that altered byte.
    const Bytes before = Of(record.ciphertext);
    EXPECT_EQ(OpenSealedRecord(&record), c.expected);
    EXPECT_EQ(Of(record.ciphertext), before);
  }
}

TEST(SealedRecordTest, EmptyValueAndWipe) {
  vqSealedRecord record;
  Bytes empty;
  // Eight bytes is just long enough, as seven are refused above. The value has length 0, so its
  // data pointer may be null.
  ASSERT_EQ(SealRecordRaw(&record, reinterpret_cast<const uint8_t*>("password"), 8, empty.data(),
                          0, 32),
            vqCipherError::kOk);
  EXPECT_EQ(record.ciphertext.Length(), 0u);
  EXPECT_EQ(OpenSealedRecord(&record), vqCipherError::kOk);

  Bytes data = FromText("secret");
  ASSERT_EQ(SealText(&record, "password", &data, 32), vqCipherError::kOk);
  record.Wipe();
  for (const vqByteBuffer* b :
       {&record.ciphertext, &record.salt, &record.verifier, &record.tag, &record.keyMaterial}) {
    // Compares with zeros of the buffer's own length, which an emptied buffer would also match;
    // the length check after the loop rules that out for the key material.
    EXPECT_EQ(Of(*b), Bytes(b->Length(), 0));
  }
  EXPECT_EQ(record.keyMaterial.Length(), 66u) << "lengths are kept";
}

}  // namespace

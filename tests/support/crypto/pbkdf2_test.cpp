#include "support/crypto/pbkdf2.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto_helper.h"

namespace {

class Pbkdf2Test : public CryptoPathTest {};
INSTANTIATE_CRYPTO_PATHS(Pbkdf2Test);

std::string Derive(const Bytes& password, const Bytes& salt, int iterations, size_t length) {
  Bytes out(length);
  Pbkdf2HmacSha1(password.data(), password.size(), salt.data(), salt.size(), iterations,
                 out.data(), out.size());
  return ToHex(out);
}

// RFC 6070 (the 16,777,216-iteration case is left out: it takes tens of seconds and adds nothing
// the 4096-iteration case does not cover).
TEST_P(Pbkdf2Test, Rfc6070) {
  const struct {
    const char* password;
    size_t passwordLength;
    const char* salt;
    size_t saltLength;
    int iterations;
    const char* derived;
  } cases[] = {
      {"password", 8, "salt", 4, 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", 8, "salt", 4, 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", 8, "salt", 4, 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", 24, "saltSALTsaltSALTsaltSALTsaltSALTsalt", 36, 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"pass\0word", 9, "sa\0lt", 5, 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    Bytes password(c.password, c.password + c.passwordLength);
    Bytes salt(c.salt, c.salt + c.saltLength);
    const std::string expected = c.derived;
    EXPECT_EQ(Derive(password, salt, c.iterations, expected.size() / 2), expected);
  }
}

// The lengths the cipher modes derive (34, 50, 66 bytes: cut inside the second, third and fourth
// blocks) for random passwords of 1..128 bytes, including ones longer than the HMAC block.
TEST_P(Pbkdf2Test, RandomPasswordsMatchOpenSsl) {
  std::mt19937 rng(21);
  for (size_t passwordLength = 1; passwordLength <= 128; passwordLength += 9) {
    Bytes password = RandomBytesFrom(rng, passwordLength);
    Bytes salt = RandomBytesFrom(rng, 4 + 4 * (passwordLength % 3 + 1));
    for (size_t length : {34u, 50u, 66u}) {
      SCOPED_TRACE(testing::Message() << "password " << passwordLength << " length " << length);
      EXPECT_EQ(Derive(password, salt, 1000, length), ToHex(RefPbkdf2(password, salt, 1000, length)));
    }
  }
  Bytes password = RandomBytesFrom(rng, 128);
  Bytes salt = RandomBytesFrom(rng, 16);
  EXPECT_EQ(Derive(password, salt, 1000, 66), ToHex(RefPbkdf2(password, salt, 1000, 66)));
}

}  // namespace

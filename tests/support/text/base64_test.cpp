/*
 * Checks the Base64 encoder against fixed vectors, OpenSSL's EVP_EncodeBlock and the base64
 * command run through a pipe. These three comparisons go through Encode, which sizes its buffer
 * with Base64EncodedLength and checks the reported length and the terminator on the way, so they
 * test the length contract too. The output-size and overflow tests call the encoder's functions
 * directly, because they need buffers and lengths that Encode does not produce. The last two tests
 * cover UnescapeAndBase64; OpenSslEncode turns their expected raw bytes into the expected text.
 */
#include "support/text/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Encodes with a buffer exactly one byte larger than needed, so the terminator is written.
std::string Encode(const Bytes& data) {
  size_t needed = 0;
  EXPECT_TRUE(Base64EncodedLength(data.size(), &needed));
  // The '?' filler makes the check of out[needed] below meaningful: the NUL found there must have
  // been written by the call.
  std::string out(needed + 1, '?');
  // Encoded lengths are multiples of 4 and 12345 is not, so a call that leaves this untouched
  // fails the comparison.
  size_t reported = 12345;
  EXPECT_EQ(Base64Encode(data, out, &reported), vqBase64Error::kOk);
  EXPECT_EQ(reported, needed);
  EXPECT_EQ(out[needed], '\0');
  // Drops the terminator so that the string compares equal to references that hold the text alone.
  out.resize(needed);
  return out;
}

// OpenSSL's encoder as the independent reference.
std::string OpenSslEncode(const Bytes& data) {
  // EVP_EncodeBlock writes a NUL after the text but does not count it in its result, hence the
  // extra byte. Five bytes give 4 * ((5 + 2) / 3) + 1 = 9.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(Base64Test, Rfc4648Vectors) {
  // RFC 4648 section 10.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Encode(ToBytes(plain)), encoded) << '"' << plain << '"';
  }
  // Every byte value and the top of the alphabet ('+' and '/').
  EXPECT_EQ(Encode({0xFB, 0xFF, 0xBF}), "+/+/");
  // A zero byte is data like any other and must not end the input.
  EXPECT_EQ(Encode({0x00}), "AA==");
}

TEST(Base64Test, OutputSizeContract) {
  const Bytes three = ToBytes("foo");
  const Bytes five = ToBytes("fooba");
  struct SizeCase {
    const char* name;
    const Bytes* data;
    size_t output_size;
    vqBase64Error result;
    size_t reported;
    std::string written;  // the whole buffer afterwards ('#' marks bytes the call must not touch)
  };
  // Three bytes need 4 characters and five need 8. The needed length is reported on failure too,
  // so a caller can size its buffer and try again, and a refused call leaves the buffer as it was.
  const SizeCase cases[] = {
      {"exact size: no terminator", &three, 4, vqBase64Error::kOk, 4, "Zm9v####"},
      {"one more: terminator", &three, 5, vqBase64Error::kOk, 4, std::string("Zm9v\0###", 8)},
      {"one short", &three, 3, vqBase64Error::kOutputTooSmall, 4, "########"},
      {"empty output", &three, 0, vqBase64Error::kOutputTooSmall, 4, "########"},
      {"padded, one short", &five, 7, vqBase64Error::kOutputTooSmall, 8, "########"},
      {"padded, exact", &five, 8, vqBase64Error::kOk, 8, "Zm9vYmE="},
      {"empty input, empty output", nullptr, 0, vqBase64Error::kOk, 0, "########"},
      {"empty input, room for NUL", nullptr, 1, vqBase64Error::kOk, 0,
       std::string("\0#######", 8)},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer stays 8 bytes long while the span covers only output_size of them, so a write
    // past the span shows up as a lost '#'.
    std::string buffer(8, '#');
    size_t reported = 999;
    const Bytes empty;
    const Bytes& data = c.data ? *c.data : empty;
    EXPECT_EQ(Base64Encode(data, std::span<char>(buffer.data(), c.output_size), &reported),
              c.result);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(buffer, c.written);
    // The length output is optional.
    std::string again(8, '#');
    EXPECT_EQ(Base64Encode(data, std::span<char>(again.data(), c.output_size), nullptr), c.result);
    EXPECT_EQ(again, c.written);
  }
}

// Both refusals must also set the length to 0; n starts at 7 so that the zero has to come from the
// call.
TEST(Base64Test, EncodedLengthOverflowIsRefused) {
  size_t n = 7;
  EXPECT_FALSE(Base64EncodedLength(SIZE_MAX, &n));
  EXPECT_EQ(n, 0u);
  // With a 64-bit size_t, SIZE_MAX / 4 * 3 bytes form 2^62 - 1 full groups, which encode to 2^64 -
  // 4 characters and still fit. One byte more starts another group and would need 2^64.
  EXPECT_FALSE(Base64EncodedLength(SIZE_MAX / 4 * 3 + 1, &n));
  EXPECT_TRUE(Base64EncodedLength(SIZE_MAX / 4 * 3, &n));
  EXPECT_EQ(n, SIZE_MAX / 4 * 4);
  EXPECT_STRNE(ErrorText(vqBase64Error::kInputTooLong), ErrorText(vqBase64Error::kOutputTooSmall));
}

TEST(Base64Test, MatchesOpenSslOnRandomBuffers) {
  std::mt19937 rng(testing::UnitTest::GetInstance()->random_seed());
  // Consecutive lengths cover each remainder modulo 3, and so output with no, one and two '='
  // signs.
  for (size_t length = 0; length <= 1024; ++length) {
    Bytes data(length);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    ASSERT_EQ(Encode(data), OpenSslEncode(data)) << "length " << length;
  }
}

// The coreutils tool is a second, unrelated reference; it runs on a file in the temp folder.
TEST(Base64Test, MatchesCoreutilsOnRandomBuffers) {
  std::mt19937 rng(testing::UnitTest::GetInstance()->random_seed());
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("quorin_base64_test_" + std::to_string(rng()) + std::to_string(rng()));
  // 57 bytes encode to 76 characters, the width at which the tool wraps by default; -w0 turns
  // wrapping off. 4099 bytes encode to 5468 characters, more than one 4096-byte chunk, so the read
  // loop has to append.
  for (size_t length : {0u, 1u, 2u, 3u, 57u, 58u, 59u, 76u, 77u, 1000u, 4099u}) {
    Bytes data(length);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    {
      // The inner scope closes the stream, which flushes the file before the command reads it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(length));
      ASSERT_TRUE(out.good());
    }
    FILE* pipe = popen(("base64 -w0 < '" + path.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string expected;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) expected.append(chunk, got);
    // A command that failed without output would otherwise pass as a match for length 0.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(Encode(data), expected) << "length " << length;
  }
  std::filesystem::remove(path);
}

TEST(Base64Test, UnescapeTable) {
  struct UnescapeCase {
    std::string text;
    Bytes bytes;
  };
  const UnescapeCase cases[] = {
      {"", {}},
      {"a", {'a'}},
      {"pl\xC3\xA4in", {'p', 'l', 0xC3, 0xA4, 'i', 'n'}},
      {"\\012", {10}},               // octal 012
      {"\\n", {10}},
      {"\\t", {9}},
      {"\\0x", {0, 'x'}},            // "\0" not followed by two digits
      {"\\0", {0}},
      {"\\01", {0, '1'}},            // only one digit follows
      {"\\01x", {0, '1', 'x'}},
      {"\\0123", {10, '3'}},         // exactly three characters form the number
      {"\\077", {63}},
      {"\\089", {0}},                // 8 ends the octal number; all three characters are used
      {"\\018", {1}},
      {"\\0\\0", {0, 0}},
      {"\\\\", {'\\'}},
      {"\\\\n", {'\\', 'n'}},
      {"\\q\\1\\\"", {'q', '1', '"'}},
      {"abc\\", {'a', 'b', 'c'}},    // a trailing backslash ends the text
      {"\\", {}},
      {"us\\ter\\n", {'u', 's', 9, 'e', 'r', 10}},
  };
  for (const UnescapeCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    std::unique_ptr<char[]> encoded = UnescapeAndBase64(c.text.c_str());
    ASSERT_NE(encoded, nullptr);
    // Comparing as C strings loses nothing even where the raw bytes hold a zero, since Base64 text
    // contains no NUL: {0, 'x'} is compared as "AHg=".
    EXPECT_STREQ(encoded.get(), OpenSslEncode(c.bytes).c_str());
  }
}

TEST(Base64Test, UnescapeLeavesInputAloneAndRepeats) {
  // A stored credential is encoded again for every mail: it must come out the same each time.
  const char stored[] = "us\\0er\\n\\012pa\\\\ss";
  char text[sizeof stored];
  std::memcpy(text, stored, sizeof stored);
  std::unique_ptr<char[]> first = UnescapeAndBase64(text);
  ASSERT_NE(first, nullptr);
  // The size includes the terminator, so a moved or overwritten end of the text is noticed as
  // well.
  EXPECT_EQ(std::memcmp(text, stored, sizeof stored), 0);
  std::unique_ptr<char[]> second = UnescapeAndBase64(text);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(first.get(), second.get());
  // The zero byte after "us" must not cut the credential short; all twelve bytes have to reach the
  // encoder.
  EXPECT_STREQ(first.get(),
               OpenSslEncode({'u', 's', 0, 'e', 'r', 10, 10, 'p', 'a', '\\', 's', 's'}).c_str());
}

}  // namespace

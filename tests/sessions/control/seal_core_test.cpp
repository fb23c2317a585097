/*
 * Checks sealing and unsealing of text blocks and control headers against helpers that build and
 * open blocks separately from the code under test. Data is compressed, or stored when it shrinks
 * too far for a literal peer, and then sealed; opening reverses both steps in place under a cap on
 * the plain size. The refusal tests look at status, cipher code and what is left in the output
 * together, since callers rely on all three. Fixed settings and seeded data keep the inputs the
 * same from run to run.
 */
#include "sessions/control/seal_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "seal_test_helper.h"
#include "support/crypto/sealed_buffer.h"

namespace {

// The standard fixes the sequence mt19937 gives for a seed, so a failure can be repeated. Such
// bytes hardly compress, which makes them the worst case for sealed length.
Bytes RandomBytes(size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(length);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Takes the struct's bytes as they lie in memory. They can be compared with an expanded block
// because the header is sealed from that same image, so padding or a reordered field would show in
// the tests.
Bytes HeaderBytes(const ControlHeader& header) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&header);
  return Bytes(p, p + sizeof header);
}

TEST(SealCoreTest, WhatWeSealOpensHereAndAtALiteralPeer) {
  ControlHeader header;
  header.Build("alice", 'S', 42, FixedEntropy);
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"a header", HeaderBytes(header)},
      {"1000 equal characters", Bytes(1000, 'e')},
      {"1 MiB of zeros", Bytes(kMaxBodyPlain, 0)},
      {"1 MiB random", RandomBytes(kMaxBodyPlain, 1)},
  };
  for (int mode = 1; mode <= 3; ++mode) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      SealSettings settings = FixedSettings(mode);
      vqByteBuffer sealed;
      // Starts as an error value, so finding kOk afterwards proves that a successful call writes
      // the code.
      vqCipherError code = vqCipherError::kNoMemory;
      ASSERT_EQ(SealBlockWith(settings, c.data.data(), static_cast<uint32_t>(c.data.size()),
                              &sealed, &code),
                SealStatus::kOk);
      EXPECT_EQ(code, vqCipherError::kOk);
      // The mode travels in clear as the first byte of the block.
      EXPECT_EQ(sealed.Data()[0], mode);
      // Everything we seal fits under the receiver's raw limit.
      EXPECT_LE(sealed.Length(), kMaxSealedBody);

      // Works on a copy and must run before the unseal below, which replaces the sealed bytes in
      // the same buffer with the plain ones.
      std::optional<Bytes> literal = LiteralUnseal(ToBytes(sealed));
      ASSERT_TRUE(literal.has_value()) << "a literal peer could not expand it";
      EXPECT_TRUE(*literal == c.data);

      ASSERT_EQ(UnsealBlockWith(settings, &sealed, kMaxBodyPlain, &code), SealStatus::kOk);
      EXPECT_EQ(code, vqCipherError::kOk);
      EXPECT_TRUE(ToBytes(sealed) == c.data);
    }
  }
}

TEST(SealCoreTest, WellCompressedBlocksTravelStored) {
  // Compressed, 1000 equal characters would be some 20 bytes: a literal peer expands at most
  // 2 x sealed + 140 bytes, so the block goes stored instead.
  const Bytes text(1000, 'e');
  vqByteBuffer sealed;
  vqCipherError code;
  ASSERT_EQ(SealBlockWith(FixedSettings(1), text.data(), 1000, &sealed, &code), SealStatus::kOk);
  // Level 0 adds 11 bytes to a text this short, so 1000 become 1011, and mode 1 adds 21 more: 1032
  // sealed. The literal peer then allows 2 x 1032 + 140 = 2204 bytes, enough for the 1000.
  EXPECT_EQ(sealed.Length(), SealedLength(static_cast<uint32_t>(Compress2(text, 0).size()), 1));

  // A short text that compresses badly keeps its level-6 stream.
  const Bytes hello = FromText("Hello, partner!");
  // 15 characters are below the constant 140 alone, so the peer's bound can never force this text
  // into stored form.
  ASSERT_EQ(SealBlockWith(FixedSettings(1), hello.data(), 15, &sealed, &code), SealStatus::kOk);
  EXPECT_EQ(sealed.Length(), SealedLength(static_cast<uint32_t>(Compress2(hello, 6).size()), 1));
}

TEST(SealCoreTest, SealRefusesWhatNoPeerShouldGet) {
  const Bytes data = FromText("some text");
  struct Case {
    const char* what;
    int mode;
    int level;
    std::string key;
    uint32_t length;
    SealStatus status;
    // Expected cipher code. Refusals that do not come from the cipher must still set it to kOk,
    // over the kNoMemory each call starts with.
    vqCipherError code;
  };
  const Case cases[] = {
      {"mode 0 would go in clear", 0, 6, kTestKey, 9, SealStatus::kCipherFailed,
       vqCipherError::kBadMode},
      {"mode 4", 4, 6, kTestKey, 9, SealStatus::kCipherFailed, vqCipherError::kBadMode},
      {"level 10", 1, 10, kTestKey, 9, SealStatus::kCompressFailed, vqCipherError::kOk},
      {"7-byte key", 1, 6, "1234567", 9, SealStatus::kCipherFailed,
       vqCipherError::kPasswordTooShort},
      {"129-byte key", 1, 6, std::string(129, 'k'), 9, SealStatus::kCipherFailed,
       vqCipherError::kPasswordTooLong},
      {"1 MiB + 1", 1, 6, kTestKey, kMaxBodyPlain + 1, SealStatus::kOverflow, vqCipherError::kOk},
  };
  const Bytes big(kMaxBodyPlain + 1, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealSettings settings = FixedSettings(c.mode, c.level);
    settings.key = c.key.c_str();
    vqByteBuffer out = BufferOf(FromText("untouched"));
    vqCipherError code = vqCipherError::kNoMemory;
    // The nine-byte text cannot back a length of 1 MiB + 1, so that case points at a buffer which
    // really is that long.
    const uint8_t* bytes = c.length > data.size() ? big.data() : data.data();
    EXPECT_EQ(SealBlockWith(settings, bytes, c.length, &out, &code), c.status);
    EXPECT_EQ(code, c.code);
    // A sender puts the header out between the two steps: the first must refuse all of it.
    SealDraft draft;
    vqCipherError draftCode = vqCipherError::kNoMemory;
    // Drafting alone must give the same status and code as the full seal. If a bad key or mode
    // came to light only on finishing, the header announcing the block would already be out.
    EXPECT_EQ(DraftSealWith(settings, bytes, c.length, &draft, &draftCode), c.status);
    EXPECT_EQ(draftCode, c.code);
    // A refused seal leaves the caller's output as it was.
    EXPECT_TRUE(ToBytes(out) == FromText("untouched"));
    // The text depends on both values: a cipher failure is named by its code, while the other two
    // statuses have fixed texts and ignore it.
    EXPECT_STREQ(SealStatusText(c.status, c.code),
                 c.status == SealStatus::kCipherFailed ? CipherErrorName(c.code)
                 : c.status == SealStatus::kCompressFailed ? "BL CM failed"
                                                           : "Buffer overflow");
  }
}

// The length a draft promises is the length of the block it becomes, which opens to the data.
TEST(SealCoreTest, ADraftKeepsTheLengthItPromised) {
  for (int mode = 1; mode <= 3; ++mode) {
    // 271 is the size of a control header. 70000 is more than the 65535 bytes one stored deflate
    // block can hold, so a stored stream of it needs several.
    for (size_t length : {size_t{1}, size_t{46}, size_t{271}, size_t{70000}}) {
      SCOPED_TRACE(std::to_string(mode) + " / " + std::to_string(length));
      const SealSettings settings = FixedSettings(mode, 6);
      const Bytes data = RandomBytes(length, static_cast<unsigned>(length));
      SealDraft draft;
      vqCipherError code = vqCipherError::kNoMemory;
      ASSERT_EQ(DraftSealWith(settings, data.data(), static_cast<uint32_t>(length), &draft, &code),
                SealStatus::kOk);
      vqByteBuffer sealed;
      ASSERT_EQ(FinishSealWith(settings, &draft, &sealed, &code), SealStatus::kOk);
      // Read after finishing, so FinishSealWith has to leave this field of the draft intact.
      EXPECT_EQ(sealed.Length(), draft.sealedLength);
      ASSERT_EQ(UnsealBlockWith(settings, &sealed, kMaxBodyPlain, &code), SealStatus::kOk);
      EXPECT_TRUE(ToBytes(sealed) == data);
    }
  }
}

TEST(SealCoreTest, UnsealRefusesBrokenBlocks) {
  const Bytes text = FromText("a line of chat text, long enough to compress a little");
  const Bytes stream = Compress2(text, 6);
  Bytes altered = SealStream(stream);
  // One flipped bit in the middle leaves length and mode valid, so only the tag can reveal it.
  altered[altered.size() / 2] ^= 0x01;
  Bytes trailing = stream;
  // The extra byte is added before sealing. Cipher and tag are therefore in order, and only the
  // expansion step can notice that data follows the end of the zlib stream.
  trailing.push_back(0);
  // Cuts into the four-byte checksum that ends a zlib stream. The compressed text itself is
  // complete, so this checks that an unfinished stream is refused even when its data could be
  // expanded.
  const Bytes truncated(stream.begin(), stream.end() - 3);
  const Bytes oversized = Compress2(Bytes(kMaxBodyPlain + 1, 'o'), 9);
  Bytes wrongMode = SealStream(stream);
  wrongMode[0] = 4;

  // Says how far a refusal got. A block refused for its size or by the cipher keeps its sealed
  // bytes; once decryption has succeeded, a failed expansion empties the buffer, so no
  // half-expanded text is left.
  enum class After { kUnchanged, kEmpty };
  struct Case {
    const char* what;
    Bytes block;
    SealStatus status;
    // A wrong key may be noticed by the password check or only by the tag, so that case accepts
    // either code.
    std::vector<vqCipherError> codes;  // any of these
    After after;
  };
  const Case cases[] = {
      {"12 bytes", Bytes(12, 1), SealStatus::kUnderflow, {vqCipherError::kOk},
       After::kUnchanged},
      {"mode 0 (plain)", SealStream(stream, 0), SealStatus::kCipherFailed,
       {vqCipherError::kBadMode}, After::kUnchanged},
      {"mode 4", wrongMode, SealStatus::kCipherFailed, {vqCipherError::kBadMode},
       After::kUnchanged},
      {"a changed byte", altered, SealStatus::kCipherFailed, {vqCipherError::kTagMismatch},
       After::kUnchanged},
      {"another key", SealStream(stream, 1, "another horse"), SealStatus::kCipherFailed,
       {vqCipherError::kWrongPassword, vqCipherError::kTagMismatch}, After::kUnchanged},
      {"bytes after the stream", SealStream(trailing), SealStatus::kExpandFailed,
       {vqCipherError::kOk}, After::kEmpty},
      {"a stream cut short", SealStream(truncated), SealStatus::kExpandFailed,
       {vqCipherError::kOk}, After::kEmpty},
      {"no zlib stream", SealStream(text), SealStatus::kExpandFailed, {vqCipherError::kOk},
       After::kEmpty},
      {"1 MiB + 1 plain", SealStream(oversized), SealStatus::kExpandFailed, {vqCipherError::kOk},
       After::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vqByteBuffer buffer = BufferOf(c.block);
    vqCipherError code = vqCipherError::kNoMemory;
    EXPECT_EQ(UnsealBlockWith(FixedSettings(), &buffer, kMaxBodyPlain, &code), c.status);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end())
        << "cipher code " << static_cast<int>(code);
    if (c.after == After::kUnchanged) {
      EXPECT_TRUE(ToBytes(buffer) == c.block);
    } else {
      EXPECT_EQ(buffer.Length(), 0u);
    }
  }
}

TEST(SealCoreTest, ExpansionStopsExactlyAtTheCap) {
  const Bytes exact(kMaxBodyPlain, 'x');
  // A megabyte of one character shrinks to about a kilobyte. It must open here although it is far
  // beyond 2 x sealed + 140: that bound is kept when sealing, not demanded of what arrives.
  vqByteBuffer buffer = BufferOf(SealStream(Compress2(exact, 9)));
  vqCipherError code;
  ASSERT_EQ(UnsealBlockWith(FixedSettings(), &buffer, kMaxBodyPlain, &code), SealStatus::kOk);
  EXPECT_TRUE(ToBytes(buffer) == exact);

  // The same block under a smaller cap.
  buffer = BufferOf(SealStream(Compress2(Bytes(272, 'x'), 9)));
  // The cap is inclusive: 272 bytes under a cap of 271 fail, while 271 below pass.
  EXPECT_EQ(UnsealBlockWith(FixedSettings(), &buffer, 271, &code), SealStatus::kExpandFailed);
  buffer = BufferOf(SealStream(Compress2(Bytes(271, 'x'), 9)));
  EXPECT_EQ(UnsealBlockWith(FixedSettings(), &buffer, 271, &code), SealStatus::kOk);
  EXPECT_EQ(buffer.Length(), 271u);
}

TEST(SealCoreTest, HeadersMustExpandToExactly271Bytes) {
  ControlHeader sent;
  sent.Build("dave", 'T', 0xFFFFFFFFu, FixedEntropy);
  const Bytes image = HeaderBytes(sent);
  // One byte too many and one too few fail at different steps. 272 bytes run into the cap during
  // expansion; 270 expand without trouble and are then refused for their length, hence the two
  // statuses.
  Bytes longer = image;
  longer.push_back('!');
  const Bytes shorter(image.begin(), image.end() - 1);

  struct Case {
    const char* what;
    Bytes block;
    SealStatus status;
  };
  const Case cases[] = {
      // A peer that sends its headers compressed as tightly as zlib can is understood.
      {"level 9 stream", SealStream(Compress2(image, 9)), SealStatus::kOk},
      {"stored stream, mode 3", SealStream(Compress2(image, 0), 3), SealStatus::kOk},
      {"272 bytes", SealStream(Compress2(longer, 6)), SealStatus::kExpandFailed},
      {"270 bytes", SealStream(Compress2(shorter, 6)), SealStatus::kBadHeaderLength},
      {"mode 0", SealStream(Compress2(image, 6), 0), SealStatus::kCipherFailed},
      {"1000 bytes", SealStream(Compress2(Bytes(1000, 0), 9)), SealStatus::kExpandFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ControlHeader received;
    // Fills the header with a pattern none of the cases would produce, so a refusal that wrote
    // even part of it is caught by the comparison with the copy.
    std::memset(static_cast<void*>(&received), 0x5C, sizeof received);
    const Bytes before = HeaderBytes(received);
    vqByteBuffer buffer = BufferOf(c.block);
    vqCipherError code = vqCipherError::kNoMemory;
    EXPECT_EQ(DecryptControlHeaderWith(FixedSettings(), &received, &buffer, &code), c.status);
    if (c.status == SealStatus::kOk) {
      EXPECT_TRUE(HeaderBytes(received) == image);
      EXPECT_EQ(received.Validate(), kHeaderValid);
    } else {
      EXPECT_TRUE(HeaderBytes(received) == before) << "a refusal changed the header";
    }
    if (c.status == SealStatus::kBadHeaderLength) {
      // The cipher had succeeded before the length was checked, so its code must say kOk and not
      // keep the initial error.
      EXPECT_EQ(code, vqCipherError::kOk);
    }
  }
}

TEST(SealCoreTest, SealedHeadersOpenAtALiteralPeer) {
  // The fall-back to stored form exists for this: a header compresses to about 32 bytes, which a
  // peer bounding expansion by 2 x sealed + 140 bytes could not expand to 271.
  for (const std::string& name :
       {std::string(), std::string("alice"), std::string(100, 'm'), std::string(254, 'z')}) {
    SCOPED_TRACE(name);
    ControlHeader header;
    header.Build(name.c_str(), 'W', 1234);
    vqByteBuffer sealed;
    vqCipherError code;
    ASSERT_EQ(EncryptControlHeaderWith(FixedSettings(), header, &sealed, &code), SealStatus::kOk);
    // Has to hold for every name length, as a receiver using the default limit refuses a longer
    // frame without reading its payload.
    EXPECT_LE(sealed.Length(), kMaxSealedHeaderFrame);
    std::optional<Bytes> plain = LiteralUnseal(ToBytes(sealed));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(*plain == HeaderBytes(header));
  }
}

}  // namespace

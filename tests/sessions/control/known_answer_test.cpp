// The wire image of a sealed header and a sealed text, computed here from the field table, zlib
// and an independent cipher reference (OpenSSL), and compared byte for byte with what the code
// makes. An independent peer must see exactly these bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "seal_test_helper.h"
#include "sessions/control/control_header.h"
#include "sessions/control/seal_core.h"

namespace {

// The 271 bytes of Build("alice", 'S', 42) under FixedEntropy, from the field table.
Bytes AliceHeaderImage() {
  Bytes image(271, 0);
  const Bytes fixed = FromHex("fefe0000 e9030000");  // magic 65278, version 1001
  std::copy(fixed.begin(), fixed.end(), image.begin());
  std::memcpy(image.data() + 8, "alice", 5);     // name, then its NUL at 13
  image[8 + 6] = 1 + 7 * 6;                      // FixedEntropy's bytes 6 and 7 under the name
  image[8 + 7] = 1 + 7 * 7;
  image[263] = 'S';                              // command
  image[267] = 42;                               // value
  return image;
}

// The sealed header as the code made it on the day it was written: any change to the header,
// the stream, the fall-back to stored form or the cipher shows here.
constexpr char kSealedAliceHeader[] =
    "019cfa1ad16084c9d476d4c7011e9eb96570fc89ea76e904d7c9f88a6a2009b7ca97bb703b778144"
    "56baf47cfb048c4d70ac8242d6cc13df655f7e3c850a901589156fd8eefb1d144b0a7e04af94f41a"
    "3ee69a997f3b49c6a2a714534fda3edb11787ab6b250722bedbf292709aced101252f804defb88c3"
    "f0682688c4a9ed5634e1a6af42b45dace751991f48e1424172a3753dda28b5e025ad00f6de8695c2"
    "d227dbf3ba4cc5a74dbf2b4b04bbe560ac0c1a3526d07c1612b3414bc9d70db44e6e83b7645ca4bb"
    "ae25414902d0f7829b515b3bc84053bf3ded2ff803b00e17628b00f9ae885d7e79e948bd383c32ce"
    "13d94d732bb146731940e5ed0c328bdce6d2dcefd1c1171291f3cd2302ed002d7eaa53e79e7d89f6"
    "bcda183560ae9e11eb919e1937899f8fb2301d96474e18";

TEST(KnownAnswerTest, SealedHeader) {
  ControlHeader header;
  header.Build("alice", 'S', 42, FixedEntropy);
  vqByteBuffer sealed;
  vqCipherError code;
  ASSERT_EQ(EncryptControlHeaderWith(FixedSettings(1, 6), header, &sealed, &code),
            SealStatus::kOk);
  const Bytes block = ToBytes(sealed);

  // The header compresses to 32 bytes, too few for a literal peer to expand, so it goes stored:
  // zlib's level-0 stream of the 271 bytes, 282 bytes; sealed in mode 1, 303.
  const Bytes stream = Compress2(AliceHeaderImage(), 0);
  ASSERT_EQ(Compress2(AliceHeaderImage(), 6).size(), 32u);
  ASSERT_EQ(stream.size(), 282u);
  ASSERT_EQ(block.size(), 303u);
  EXPECT_EQ(ToHex(block), ToHex(ReferenceBlock(1, kTestKey, SaltOf(block), stream)));
  EXPECT_EQ(ToHex(block), kSealedAliceHeader);
}

TEST(KnownAnswerTest, SealedText) {
  const Bytes text = FromText("Hello, partner!");
  vqByteBuffer sealed;
  vqCipherError code;
  ASSERT_EQ(SealBlockWith(FixedSettings(1, 6), text.data(), static_cast<uint32_t>(text.size()),
                          &sealed, &code),
            SealStatus::kOk);
  const Bytes block = ToBytes(sealed);
  const Bytes stream = Compress2(text, 6);
  ASSERT_EQ(block.size(), stream.size() + 21);
  EXPECT_EQ(ToHex(block), ToHex(ReferenceBlock(1, kTestKey, SaltOf(block), stream)));
}

}  // namespace

// The seed streams of the chatroom log-on's fuzz target: each is built here from the byte layouts
// under the fixed key and a fixed salt source, and replayed alone it takes the client's reading as
// far as it should (a good server's stream through all three steps).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/room_logon_harness.h"
#include "sessions/control/seal_core.h"
#include "support/net/block_header.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for random salt so that sealing gives the same bytes in each run; otherwise the
// comparison with the stored seeds could not hold. The bytes run 11, 14, 17 and so on, and wrap
// past 255: index 81 gives 254 and index 82 gives 1.
int FixedSaltSource(uint8_t* buffer, int length) {
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(3 * i + 11);
  return length;
}

void Append(Bytes* to, const uint8_t* bytes, size_t length) {
  to->insert(to->end(), bytes, bytes + length);
}

// A frame header of kind (first, second) announcing `length`, then `payload`.
Bytes Block(char first, char second, uint32_t length, const Bytes& payload) {
  BlockHeader header;
  header.checkWord = kBlockCheckWord;
  header.length = length;
  header.kind = BlockKind(first, second);
  header.value = int64_t{0};
  Bytes bytes;
  Append(&bytes, reinterpret_cast<const uint8_t*>(&header), sizeof header);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// The 15 characters of the text fill bytes 3 to 17, so byte 18 is the first filler byte. A zero
// filler ends the text there; with 'x' the packet holds no NUL at all.
Bytes Banner(bool withNul) {
  Bytes packet(1500, withNul ? 0 : 'x');
  packet[1] = 3;
  const std::string text = "Members only.\r\n";
  std::copy(text.begin(), text.end(), packet.begin() + 3);
  return Block('S', 'V', 1500, packet);
}

// The body is sealed first because the control header carries its sealed length. The frame
// announces only the sealed header's length, and the body follows behind it, outside that count.
// Both parts use the same key, so a different `key` makes the welcome unreadable to a client with
// the fixed one.
Bytes Welcome(char letter, const char* key) {
  SealSettings seal;
  seal.key = key;
  seal.entropy = FixedSaltSource;
  const std::string text = "Welcome to the room";
  vqByteBuffer body;
  vqByteBuffer sealedHeader;
  vqCipherError code;
  EXPECT_EQ(SealBlockWith(seal, reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint32_t>(text.size()), &body, &code),
            SealStatus::kOk);
  ControlHeader header;
  header.Build("QuorinRoom", letter, body.Length(), FixedSaltSource);
  EXPECT_EQ(EncryptControlHeaderWith(seal, header, &sealedHeader, &code), SealStatus::kOk);
  Bytes bytes = Block('S', 'V', sealedHeader.Length(),
                      Bytes(sealedHeader.Data(), sealedHeader.Data() + sealedHeader.Length()));
  Append(&bytes, body.Data(), body.Length());
  return bytes;
}

// The record is cut or padded with zeros to `length`, and the frame announces that same length. A
// wrong size is thus a consistent frame of the wrong size, not a truncated stream.
Bytes UpRecord(uint32_t length) {
  SppcrUpRecord record;
  Bytes payload(record.bytes, record.bytes + sizeof record.bytes);
  payload.resize(length, 0);
  return Block('S', 'V', length, payload);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// `passed` is how many of the three steps, banner, welcome and UP record, the client gets through
// before it stops.
struct Seed {
  const char* file;
  Bytes stream;
  int passed;
};

// Each bad stream ends with the part that fails, so the count equals the good parts before it: a
// welcome under another key follows one good banner and gives 1, and an UP record of 1782 bytes
// follows two good parts and gives 2. The 'B' answer still counts as a passed welcome, hence 3.
std::vector<Seed> Seeds() {
  return {
      {"good_logon", Cat({Banner(true), Welcome('W', kRoomFixedKey), UpRecord(1781)}), 3},
      {"busy_answer", Cat({Banner(true), Welcome('B', kRoomFixedKey), UpRecord(1781)}), 3},
      {"banner_without_nul", Banner(false), 0},
      {"welcome_other_key", Cat({Banner(true), Welcome('W', "another room key")}), 1},
      {"up_closed", Cat({Banner(true), Welcome('W', kRoomFixedKey), Block('L', 'V', 0, {})}), 2},
      {"up_too_long", Cat({Banner(true), Welcome('W', kRoomFixedKey), UpRecord(1782)}), 2},
  };
}

std::filesystem::path SeedFolder() {
  return std::filesystem::path(QUORIN_SOURCE_DIR) / "fuzz" / "corpus" / "room_logon";
}

// A file that cannot be opened reads as empty, so a missing seed shows up as a difference from its
// stream.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RoomLogonSeeds, EachSeedIsItsStreamAndGoesAsFarAsItShould) {
  // One app, set up once, serves all the seeds in turn.
  AppGlobals app;
  RoomFixedSetup(app);
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.file);
    vqString welcome;
    EXPECT_EQ(ReadRecordedLogon(app, seed.stream.data(), seed.stream.size(), &welcome),
              seed.passed);
    // The welcome is the second step, so its text is checked only for streams that get past it.
    if (seed.passed >= 2) {
      EXPECT_STREQ(welcome.c_str(), "Welcome to the room");
    }
    if (ReadFile(SeedFolder() / seed.file) != seed.stream) {
      // The layouts or the fixed setup changed: the new stream is left here to replace the seed.
      std::ofstream(seed.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(seed.stream.data()),
                 static_cast<std::streamsize>(seed.stream.size()));
      // The temporary output stream is closed at the end of its statement, so the file is complete
      // by now. It lies in the working directory, and the stored seed is left untouched.
      ADD_FAILURE() << "seed differs; the new stream is " << std::filesystem::absolute(seed.file);
    }
  }
}

}  // namespace

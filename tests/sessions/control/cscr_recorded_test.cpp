// The seed streams of the accepting side's fuzz target: each is what the scripted client sends
// under the fixed key, entropy, clock and address, and replayed alone it takes the accepting side
// where it should (a good client's stream all the way to "CSCR auth successful").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "cscr_test_helper.h"
#include "fuzz/cscr_accept_harness.h"

namespace {

struct Seed {
  const char* file;
  CscrScript script;
  int result;
  const char* report;
};

std::vector<Seed> Seeds() {
  auto with = [](auto change) {
    CscrScript s;
    s.fixedBytes = true;
    change(s);
    return s;
  };
  return {
      {"recorded_login", with([](CscrScript&) {}), 1, "CSCR auth successful"},
      {"mode0_pcert", with([](CscrScript& s) { s.pcertMode = 0; }), 0,
       "CSCR auth failed bad client pcert"},
      {"reflected_key", with([](CscrScript& s) { s.reflectKeyMaterial = true; }), 0,
       "CSCR auth failed bad SK"},
      {"huge_name_length", with([](CscrScript& s) { s.nameLength = 0xFFFFFFF0u; }), 0,
       "CSCR auth failed client specified invalid username"},
      {"rejected_answer",
       with([](CscrScript& s) {
         s.faultAt = CscrMessage::kPcertAck;
         s.fault = FrameFault::kZeroLength;
       }),
       0, "CSCR auth failed client rejected cert"},
  };
}

std::filesystem::path SeedFolder() {
  return std::filesystem::path(QUORIN_SOURCE_DIR) / "fuzz" / "corpus" / "cscr_accept";
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CscrRecordedTest, EachSeedIsWhatTheScriptedClientSends) {
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.file);
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    TestSide& side = pair.side;
    CscrFixedSetup(side.app);
    CscrFixedPeer(side.Peer());
    ScriptedPeer peer(pair.raw);
    CscrOutcome outcome;
    std::thread client([&] { outcome = peer.Connect(seed.script); });
    EXPECT_EQ(CscrAuthAccept(side.app, 1, side.socket, side.Peer(), CscrFixedAcceptOptions()),
              seed.result);
    side.Peer().CloseConnection();
    client.join();

    if (ReadFile(SeedFolder() / seed.file) != outcome.sent) {
      // The fixed setup or the exchange changed: the new stream is left here to replace the seed.
      std::ofstream(seed.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(outcome.sent.data()),
                 static_cast<std::streamsize>(outcome.sent.size()));
      ADD_FAILURE() << "seed differs; the new stream is " << std::filesystem::absolute(seed.file);
    }
  }
}

TEST(CscrRecordedTest, EachSeedReplayedAloneEndsWhereItShould) {
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.file);
    const Bytes stream = ReadFile(SeedFolder() / seed.file);
    ASSERT_FALSE(stream.empty());
    TestSide side("host");
    CscrFixedSetup(side.app);
    PeerSession peer;
    EXPECT_EQ(AcceptRecordedStream(side.app, stream.data(), stream.size(), &peer), seed.result);
    EXPECT_TRUE(Contains(side.Reports().back(), seed.report)) << side.Reports().back();
    if (seed.result == 1) {
      EXPECT_EQ(std::string(peer.UserName().c_str()), "scripted");
      EXPECT_EQ(peer.authTime.load(), static_cast<uint32_t>(kCscrFixedTime));
    }
    // Any cut of a good stream fails cleanly, wherever it falls.
    if (seed.result == 1) {
      for (size_t cut : {size_t{0}, size_t{19}, size_t{20}, size_t{700}, stream.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(AcceptRecordedStream(side.app, stream.data(), cut), 0);
      }
    }
  }
}

}  // namespace

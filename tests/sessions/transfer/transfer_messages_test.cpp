// The single messages against the reference peer: sealed texts both ways, their refusals and the
// disconnect request.
#include "sessions/transfer/transfer_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "sessions/transfer/transfer_wire.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

class TransferMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pair_.Open()); }
  TransferSide& Side() { return pair_.side; }
  int Receive(vqString* text, int allowEmpty) {
    return ReceiveSppftText(Side().app, 1, Side().socket, Side().Peer(), "download", text,
                            allowEmpty);
  }

  RawTransferPair pair_;
};

TEST_F(TransferMessagesTest, SealedTextsFromThePeer) {
  RawEnd raw(pair_.raw);
  vqString text("left over");

  // A text of the largest size, sealed by the reference.
  const std::string largest(kMaxSppftTextPlain, 'q');
  ASSERT_TRUE(raw.SendSealedText(largest));
  EXPECT_EQ(Receive(&text, 0), 1);
  EXPECT_EQ(std::string(text.c_str(), text.Length()), largest);

  // A text holding a NUL byte keeps all of its bytes.
  ASSERT_TRUE(raw.SendSealedText(std::string("a\0b", 3)));
  EXPECT_EQ(Receive(&text, 0), 1);
  EXPECT_EQ(std::string(text.c_str(), text.Length()), std::string("a\0b", 3));

  // An error notice: an empty text when allowed, else refused and answered with a notice.
  ASSERT_TRUE(raw.SendStatus(0));
  EXPECT_EQ(Receive(&text, 1), 1);
  EXPECT_TRUE(text.IsEmpty());
  ASSERT_TRUE(raw.SendStatus(0));
  EXPECT_EQ(Receive(&text, 0), 0);
  EXPECT_TRUE(Side().Reported("Submitted bad download request"));
  RawEnd::Frame frame;
  ASSERT_TRUE(raw.ReadHeader(&frame));
  EXPECT_EQ(ToHex(frame.raw), "fefe0000000000004e0000000000000000000000");

  // Sealed under another key: refused and answered with a notice.
  ASSERT_TRUE(raw.SendFrame(kRefDataKind, RefSealBlock(FromText("hello"), "another key!")));
  EXPECT_EQ(Receive(&text, 0), 0);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(Side().Reported("Error decrypting name message"));
  ASSERT_TRUE(raw.ReadHeader(&frame));
  EXPECT_EQ(frame.length, 0u);

  // Still in step after all of that.
  ASSERT_TRUE(raw.SendSealedText("Transfer OK"));
  EXPECT_EQ(Receive(&text, 0), 1);
  EXPECT_STREQ(text.c_str(), "Transfer OK");
}

TEST_F(TransferMessagesTest, AnOverlongTextFrameIsRefusedUnread) {
  RawEnd raw(pair_.raw);
  const uint64_t before = Side().Peer().bytesReceived;
  ASSERT_TRUE(raw.Send(RefHeader(kMaxSppftTextFrame + 1, kRefDataKind)));
  vqString text;
  EXPECT_EQ(Receive(&text, 0), -1);
  EXPECT_EQ(Side().Peer().bytesReceived - before, 20u);  // the header alone
  EXPECT_TRUE(Side().Reported("Error receiving download request"));
}

TEST_F(TransferMessagesTest, OurTextsOpenWithTheReferenceAndAreCounted) {
  RawEnd raw(pair_.raw);
  const uint64_t before = Side().Peer().bytesSent;
  ASSERT_EQ(SendSppftText(Side().app, 1, Side().socket, Side().Peer(), vqString("File up2date"),
                          "download"),
            1);
  RawEnd::Frame frame;
  Bytes payload;
  ASSERT_TRUE(raw.ReadFrame(&frame, &payload));
  EXPECT_EQ(frame.kind, kRefDataKind);
  EXPECT_EQ(RefOpenBlock(payload), FromText("File up2date"));
  EXPECT_EQ(Side().Peer().bytesSent - before, 20 + payload.size());

  // A text longer than a receiver takes is never sealed: a notice goes in its place.
  const std::string tooLong(kMaxSppftTextPlain + 1, 'x');
  EXPECT_EQ(SendSppftText(Side().app, 1, Side().socket, Side().Peer(), vqString(tooLong.c_str()),
                          "upload"),
            0);
  EXPECT_TRUE(Side().Reported("Error encrypting reply message"));
  ASSERT_TRUE(raw.ReadHeader(&frame));
  EXPECT_EQ(ToHex(frame.raw), "fefe0000000000004e0000000000000000000000");
}

TEST_F(TransferMessagesTest, TheDisconnectRequestIsADHeader) {
  RawEnd raw(pair_.raw);
  ASSERT_EQ(SendSppftDisconnect(Side().app, 1, Side().socket, Side().Peer()), 1);
  RawEnd::Frame frame;
  Bytes payload;
  ASSERT_TRUE(raw.ReadFrame(&frame, &payload));
  const std::optional<Bytes> header = RefOpenBlock(payload);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->size(), 271u);
  EXPECT_EQ(ToHex(Bytes(header->begin(), header->begin() + 8)), "fefe0000e9030000");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header->data() + 8)), "alice");
  EXPECT_EQ((*header)[263], 'D');
  EXPECT_EQ(ToHex(Bytes(header->begin() + 267, header->end())), "00000000");

  // With the connection gone it reports the failure.
  pair_.side.Peer().CloseConnection();
  EXPECT_EQ(SendSppftDisconnect(Side().app, 1, Side().socket, Side().Peer()), -1);
  EXPECT_TRUE(Side().Reported("Error closing SPPFT session"));
}

}  // namespace

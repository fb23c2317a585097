// The bytes on the wire, checked against a peer built from the byte layouts alone (the reference
// pieces), in both roles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_steps.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/text/crc32.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

// The range is not checked: at + length must lie within bytes, which is why the tests assert the
// 1055-byte size before slicing a cert.
Bytes Slice(const Bytes& bytes, size_t at, size_t length) {
  return Bytes(bytes.begin() + at, bytes.begin() + at + length);
}

TEST(TransferWireTest, StatusSlotsAreTheChecksumsOfTheirTexts) {
  EXPECT_EQ(Crc32(kSppftTransferOk, std::strlen(kSppftTransferOk)), kSppftTransferOkSlot);
  EXPECT_EQ(Crc32(kSppftNextFile, std::strlen(kSppftNextFile)), kSppftNextFileSlot);
  EXPECT_EQ(Crc32(kSppftLastFile, std::strlen(kSppftLastFile)), kSppftLastFileSlot);
  // The comparisons above tie each slot to its text; these literals also pin the wire values, so a
  // text and its slot changed together would still fail.
  EXPECT_EQ(kSppftTransferOkSlot, 0xE24E5668u);
  EXPECT_EQ(kSppftNextFileSlot, 0xF8755734u);
  EXPECT_EQ(kSppftLastFileSlot, 0x50CE25B2u);
}

TEST(TransferWireTest, StatusHeadersAreTwentyBytesAlone) {
  RawTransferPair pair;
  ASSERT_TRUE(pair.Open());
  TransferSide& side = pair.side;
  RawEnd raw(pair.raw);
  struct Case {
    const char* what;
    // The lambdas capture nothing, which lets them convert to a plain function pointer; whatever
    // they need comes through the side.
    int (*send)(TransferSide&);
    const char* wire;
  };
  // Each header is 4 + 4 + 4 + 8 = 20 bytes. The slot sits in the second group, low byte first, so
  // 0xE24E5668 appears as 68564ee2.
  const Case cases[] = {
      {"Transfer OK",
       [](TransferSide& s) {
         return SendTransferOk(s.app, 1, s.socket, s.Peer(), "Transfer OK", "download");
       },
       "fefe0000 68564ee2 4e000000 0000000000000000"},
      {"a failure text",
       [](TransferSide& s) {
         // The failure text is not sent as a checksum of its own: the slot is zero, and the other
         // end learns only that the transfer failed.
         return SendTransferOk(s.app, 1, s.socket, s.Peer(), kSppftWriteError, "download");
       },
       "fefe0000 00000000 4e000000 0000000000000000"},
      {"a full disk (the status carries no reason)",
       [](TransferSide& s) {
         return SendTransferOk(s.app, 1, s.socket, s.Peer(), kSppftNoSpace, "download");
       },
       "fefe0000 00000000 4e000000 0000000000000000"},
      {"next file",
       [](TransferSide& s) {
         return SendFileMarker(s.app, 1, s.socket, s.Peer(), kSppftNextFile, "next");
       },
       "fefe0000 345775f8 4e000000 0000000000000000"},
      {"last file",
       [](TransferSide& s) {
         return SendFileMarker(s.app, 1, s.socket, s.Peer(), kSppftLastFile, "last");
       },
       "fefe0000 b225ce50 4e000000 0000000000000000"},
      {"error notice",
       [](TransferSide& s) { return SendSppftNotice(s.app, 1, s.socket, s.Peer(), nullptr); },
       "fefe0000 00000000 4e000000 0000000000000000"},
  };
  for (const Case& c : cases) {
    // The peer's counter runs on across the cases, so only the difference belongs to this one.
    const uint64_t before = side.Peer().bytesSent;
    EXPECT_EQ(c.send(side), 1) << c.what;
    EXPECT_EQ(side.Peer().bytesSent - before, 20u) << c.what;
    // Only the header is taken off the stream, so any byte sent after it would turn up at the
    // front of the next case and fail there.
    const std::optional<Bytes> wire = raw.Read(20);
    ASSERT_TRUE(wire) << c.what;
    // The expected text goes through FromHex and back so that its spacing does not count in the
    // comparison.
    EXPECT_EQ(ToHex(*wire), ToHex(FromHex(c.wire))) << c.what;
  }
}

TEST(TransferWireTest, OnlyTheMatchingSlotCountsAsSuccess) {
  RawTransferPair pair;
  ASSERT_TRUE(pair.Open());
  TransferSide& side = pair.side;
  RawEnd raw(pair.raw);
  struct Case {
    uint32_t slot;
    int status;  // ReceiveTransferStatus
    const char* statusText;
    int marker;  // ReceiveFileMarker
    const char* markerText;
  };
  // The two readers accept different slots: one only the OK slot, the other either marker. On
  // refusal the marker reader adds the slot as an unsigned decimal, so 0xE24E5668 reads
  // 3796784744, while the status reader's text has no number.
  const Case cases[] = {
      {kRefTransferOkSlot, 1, "Transfer OK", 0,
       "File transfer failed due to remote host error 3796784744"},
      {0, 0, "File transfer failed due to remote host error", 0,
       "File transfer failed due to remote host error 0"},
      {kRefNextFileSlot, 0, "File transfer failed due to remote host error", 1,
       "Sending next file"},
      {kRefLastFileSlot, 0, "File transfer failed due to remote host error", 1,
       "Sending last file"},
      {1234, 0, "File transfer failed due to remote host error", 0,
       "File transfer failed due to remote host error 1234"},
  };
  for (const Case& c : cases) {
    vqString text;
    ASSERT_TRUE(raw.SendStatus(c.slot));
    EXPECT_EQ(ReceiveTransferStatus(side.app, 1, side.socket, side.Peer(), &text, "upload"),
              c.status)
        << c.slot;
    EXPECT_STREQ(text.c_str(), c.statusText);
    // Sent a second time because the first reader has already consumed its header.
    ASSERT_TRUE(raw.SendStatus(c.slot));
    EXPECT_EQ(ReceiveFileMarker(side.app, 1, side.socket, side.Peer(), &text, "marker"),
              c.marker)
        << c.slot;
    EXPECT_STREQ(text.c_str(), c.markerText);
  }
  // A slot is never read as a length: the next header follows at once.
  ASSERT_TRUE(raw.SendStatus(0xFFFFFFFF));
  // Were 0xFFFFFFFF taken as a payload length, this header would be swallowed as payload; the
  // marker read below succeeds only if the stream is still aligned on a header.
  ASSERT_TRUE(raw.SendStatus(kRefLastFileSlot));
  vqString text;
  EXPECT_EQ(ReceiveTransferStatus(side.app, 1, side.socket, side.Peer(), &text, "upload"), 0);
  EXPECT_EQ(ReceiveFileMarker(side.app, 1, side.socket, side.Peer(), &text, "marker"), 1);
}

// Our sender, read by the reference receiver byte by byte.
TEST(TransferWireTest, OurUploadIsWhatTheFormatSays) {
  RawTransferPair pair;
  ASSERT_TRUE(pair.Open());
  TransferSide& side = pair.side;
  side.StartSending();
  const Bytes content = Pattern(5000, 4);
  const std::string path = side.MakeFile("report.pdf", content);
  // A fixed write time makes the <<TS>> field of the header text predictable.
  SetWriteTime(path, 1700000000);
  // The cipher's fields as the cert must carry them (the finish wipes them).
  const int mode = side.app.fileCipher.mode;
  const Bytes salt(side.app.fileCipher.salt, side.app.fileCipher.salt + 16);
  const Bytes verifier(side.app.fileCipher.verifier, side.app.fileCipher.verifier + 16);

  // Written by the sender thread, so it is read only after the join.
  UploadRun run;
  std::thread sender([&] { run = RunUpload(side, {path}); });
  RawEnd raw(pair.raw);
  RawEnd::Frame frame;
  Bytes payload;

  // The reads below follow the order of the conversation: cert, file header, data frames, end of
  // file, last-file marker, ecert. A step out of place fails at the next kind, length or content
  // check.
  ASSERT_TRUE(raw.ReadFrame(&frame, &payload));
  EXPECT_EQ(ToHex(Slice(frame.raw, 0, 4)), "fefe0000");
  EXPECT_EQ(frame.kind, kRefDataKind);
  EXPECT_EQ(frame.length, payload.size());
  std::optional<Bytes> cert = RefOpenBlock(payload);
  ASSERT_TRUE(cert);
  ASSERT_EQ(cert->size(), 1055u);
  EXPECT_EQ((*cert)[15], mode);
  EXPECT_EQ(Slice(*cert, 115, 16), salt);
  EXPECT_EQ(Slice(*cert, 215, 16), verifier);
  // The cert's salt field is 16 bytes in every mode, but only the leading 4 * mode + 4 go into the
  // keys: 8, 12 or 16 bytes for modes 1, 2 and 3.
  RefFileCipher cipher(kTestKey, mode, Slice(salt, 0, 4 * mode + 4));
  // Only two bytes of the 16-byte field are compared with the derived verifier; they match when
  // both ends derive the same keys from the same key and salt.
  EXPECT_EQ(Slice(verifier, 0, 2), cipher.Keys().verifier);

  EXPECT_EQ(raw.ReadSealedText(),
            "<<NAME>>report.pdf<<SIZE>>5000<<TS>>1700000000<<OPTION>>Default");
  ASSERT_TRUE(raw.SendSealedText("Transfer OK"));
  Bytes received;
  // The 5000 bytes go out as one full frame of 4096 and a rest of 904.
  for (const uint32_t expected : {4096u, 904u}) {
    ASSERT_TRUE(raw.ReadFrame(&frame, &payload));
    EXPECT_EQ(frame.kind, kRefDataKind);
    EXPECT_EQ(frame.length, expected);
    // One cipher object takes both frames in order, because the MAC compared at the end has to
    // cover the whole file.
    const Bytes plain = cipher.Decipher(payload);
    received.insert(received.end(), plain.begin(), plain.end());
    ASSERT_TRUE(raw.SendStatus(kRefTransferOkSlot));
  }
  EXPECT_TRUE(received == content);
  ASSERT_TRUE(raw.ReadHeader(&frame));  // end of file
  // These are the same twenty bytes as a failure status, so only their place in the conversation
  // marks them as the end of the file.
  EXPECT_EQ(ToHex(frame.raw), "fefe0000000000004e0000000000000000000000");
  ASSERT_TRUE(raw.ReadHeader(&frame));
  EXPECT_EQ(frame.kind, kRefStatusKind);
  // In a status header the length field carries the slot, and no payload follows.
  EXPECT_EQ(frame.length, kRefLastFileSlot);
  ASSERT_TRUE(raw.ReadFrame(&frame, &payload));
  const std::optional<Bytes> ecert = RefOpenBlock(payload);
  ASSERT_TRUE(ecert);
  ASSERT_EQ(ecert->size(), 1055u);
  EXPECT_EQ(Slice(*ecert, 315, 10), cipher.Mac());
  sender.join();
  EXPECT_EQ(run.end, 1);
}

// The reference sender, taken in by our receiver.
TEST(TransferWireTest, AnIndependentSendersFilesArrive) {
  RawTransferPair pair;
  ASSERT_TRUE(pair.Open());
  const Bytes first = Pattern(9000, 5);
  const Bytes second = Pattern(3, 6);
  DownloadRun run;
  std::thread receiver([&] { run = RunDownload(pair.side); });
  RawEnd raw(pair.raw);
  RefSender sender(raw, kTestKey, 2);
  ASSERT_TRUE(sender.SendCert());
  EXPECT_EQ(sender.SendHeader(RefSender::Header("one.bin", first.size(), 1650000000)),
            "Transfer OK");
  ASSERT_TRUE(sender.SendData(first, 1000));  // any chunk size up to 4096 is taken
  // The marker decides what the receiver expects next: another file header after this one, the
  // ecert after the last-file marker.
  ASSERT_TRUE(sender.SendStatus(kRefNextFileSlot));
  // No write time is given for this file, so only one.bin has its time checked below.
  EXPECT_EQ(sender.SendHeader(RefSender::Header("two.bin", second.size())), "Transfer OK");
  ASSERT_TRUE(sender.SendData(second));
  ASSERT_TRUE(sender.SendStatus(kRefLastFileSlot));
  // A single ecert closes the whole transfer, after both files, rather than one for each file.
  ASSERT_TRUE(sender.SendEcert());
  receiver.join();
  EXPECT_EQ(run.end, 1);
  EXPECT_EQ(pair.side.Received(), (std::vector<std::string>{"one.bin", "two.bin"}));
  EXPECT_TRUE(ReadBytes(pair.side.Downloads() + "/one.bin") == first);
  EXPECT_TRUE(ReadBytes(pair.side.Downloads() + "/two.bin") == second);
  EXPECT_EQ(WriteTimeOf(pair.side.Downloads() + "/one.bin"), 1650000000);
}

}  // namespace

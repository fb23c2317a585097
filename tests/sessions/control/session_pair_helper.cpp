/*
 * Connects test sides over loopback and reads messages from them step by step. A pair's Open hands
 * the descriptors to the peer records or to the raw end, and the test then sends from one end and
 * calls ReceiveMessage on the other. ReceiveMessage stops at the first step that does not return
 * 1, so the later results keep their initial 0 and show how far a message got.
 */
#include "session_pair_helper.h"

#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/text/little_endian.h"

TestSide::TestSide(const char* screenName) {
  app.windows = &windows;
  app.statusOutputEnabled = 1;
  app.SetShared(app.sessionKey, kTestKey);
  app.SetShared(app.screenName, screenName);
  app.encryptionMode = 1;
  app.compressionLevel = 6;
}

TestSide::~TestSide() { Peer().CloseConnection(); }

std::vector<std::string> TestSide::Reports() const {
  return windows.Texts(RecordingWindows::Kind::kStatusLine);
}

bool TestSide::Reported(const std::string& part) const {
  return windows.CountContaining(RecordingWindows::Kind::kStatusLine, part) > 0;
}

bool SidePair::Open() {
  LoopbackPair loop;
  if (!loop.Open()) return false;
  // Ownership moves to the peer record, because `loop` goes out of scope when Open returns.
  host.Peer().AttachConnection(loop.listener.ReleaseAccepted());
  client.Peer().AttachConnection(loop.client.ReleaseHandle());
  return true;
}

bool RawPair::Open() {
  LoopbackPair loop;
  if (!loop.Open()) return false;
  side.Peer().AttachConnection(loop.listener.ReleaseAccepted());
  raw = loop.client.ReleaseHandle();
  return true;
}

bool RawPair::Write(const Bytes& bytes) {
  vqSocket writer;
  // A short count and a negative error result both compare unequal, so either gives false.
  return writer.Send(raw, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

void RawPair::CloseRaw() { vqSocket::CloseHandleRef(raw); }

Bytes FrameHeaderBytes(uint32_t length, uint32_t checkWord) {
  BlockHeader header;
  header.checkWord = checkWord;
  header.length = length;
  header.kind = kControlFrameKind;
  header.value = int64_t{0};
  // The struct's memory is sent as it lies, so BlockHeader's layout must be the wire layout. The
  // check word is not verified here, which lets a test build a frame with a wrong one.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&header);
  return Bytes(p, p + sizeof header);
}

namespace {

bool CarriesBody(const ControlHeader& header) {
  switch (header.Letter()) {
    case 'S':
    case 'W':
    case 'a': return true;
    // Only this letter depends on the value: an 's' with 0 ends at its header, while the three
    // above are followed by a body whatever their value.
    case 's': return header.value.Get() != 0;
    default: return false;
  }
}

}  // namespace

ReceivedMessage ReceiveMessage(TestSide& side, const char* name, int fixedTimeout) {
  ReceivedMessage message;
  vqByteBuffer buffer;
  message.frame = ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), name, &buffer,
                                       nullptr, fixedTimeout);
  if (message.frame != 1) return message;
  message.head.Clear();
  message.header = DecryptControlHeader(side.app, 1, &message.head, &buffer, &message.code);
  if (message.header != 1) return message;
  message.valid = message.head.Validate();
  // Validate comes before the body is read because the header's value is passed on as the body's
  // length.
  if (message.valid != 1 || !CarriesBody(message.head)) return message;
  message.raw = ReceiveRawData(side.app, 1, side.socket, side.Peer(), name,
                               message.head.value.Get(), &buffer);
  if (message.raw != 1) return message;
  // The same buffer held the frame and then the raw body, and now receives the plain text. `code`
  // is shared with the header step too, so `header` and `unsealed` tell which step set it.
  message.unsealed = UnsealBlock(side.app, 1, &buffer, &message.code);
  if (message.unsealed == 1) {
    // The explicit length keeps zero bytes inside the body.
    message.body.assign(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
  }
  return message;
}

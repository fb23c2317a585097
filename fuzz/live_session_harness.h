// The receive thread of a live session (ReceiveOneMessage, step after step, as its loop runs)
// against a partner that sends arbitrary messages, each sealed here under the fixed session key,
// so that the bytes reach past the tag to the header checks and to every letter's handling. The
// sealed stream is fed through a socket pair (feed_socket_pair.h).
//
// Input: records, one message each, until the input ends:
//   flags (1 byte): bit 0 the frame carries the name bytes as they are instead of a sealed
//     header, bit 1 the header is sealed under another key, bit 2 the header's value is the
//     record's own instead of the sealed body's length, bit 3 no body follows the header;
//   letter (1 byte), value (4 bytes, little-endian), name length n (1 byte) and n name bytes (the
//     name field holds them, NUL-terminated only when n < 255), body length m (2 bytes,
//     little-endian) and m body bytes, sealed behind the header.
// Sealing uses fixed entropy, so an input always gives the same stream. The fuzz target and the
// test that keeps its seeds meaningful share this file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "feed_socket_pair.h"
#include "sessions/chat/receive_messages.h"
#include "sessions/control/control_header.h"
#include "sessions/control/seal_core.h"
#include "sessions/control/session_socket.h"
#include "support/net/block_header.h"

inline constexpr char kSessionFixedKey[] = "correct horse";
inline constexpr char kSessionOtherKey[] = "another key, not ours";

// Record flags.
inline constexpr uint8_t kRecordRawHeader = 1;
inline constexpr uint8_t kRecordOtherKey = 2;
inline constexpr uint8_t kRecordOwnValue = 4;
inline constexpr uint8_t kRecordNoBody = 8;

inline int SessionFixedEntropy(uint8_t* buffer, int length) {
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(11 * i + 5);
  return length;
}

// Gives `app` the fixed key and a session that goes on: uploads allowed, no sound.
inline void SessionFixedSetup(AppGlobals& app) {
  app.SetShared(app.sessionKey, kSessionFixedKey);
  app.SetShared(app.roomServerName, "Lobby");
  app.encryptionMode = 1;
  app.compressionLevel = 6;
  app.allowUploads = 1;
  app.enableAudio = 0;
  app.receiveThreadRunning = 1;
}

// Appends the 20-byte frame header of a data block of `length` bytes ('S','V', value 0).
inline void AppendFrameHeader(std::vector<uint8_t>& out, uint32_t length) {
  BlockHeader header;
  header.checkWord = kBlockCheckWord;
  header.length = length;
  header.kind = kBlockKindData;
  header.value = int64_t{0};
  const uint8_t* image = reinterpret_cast<const uint8_t*>(&header);
  out.insert(out.end(), image, image + sizeof header);
}

// Seals data[0..length) under `settings` into `out`, as SealBlockWith does. With fixed entropy the
// same bytes always seal alike, so the sealed forms are kept for the next inputs (each seal costs
// a key derivation, which would otherwise take most of a run); `under` tells the keys apart.
inline bool SealKept(const SealSettings& settings, char under, const uint8_t* data,
                     uint32_t length, std::vector<uint8_t>* out) {
  static std::unordered_map<std::string, std::vector<uint8_t>> kept;
  static size_t keptBytes = 0;
  std::string key(1, under);
  key.append(reinterpret_cast<const char*>(data), length);
  const auto found = kept.find(key);
  if (found != kept.end()) {
    *out = found->second;
    return true;
  }
  vqByteBuffer sealed;
  vqCipherError code;
  if (SealBlockWith(settings, data, length, &sealed, &code) != SealStatus::kOk) return false;
  out->assign(sealed.Data(), sealed.Data() + sealed.Length());
  if (keptBytes > (64u << 20)) {
    kept.clear();
    keptBytes = 0;
  }
  keptBytes += key.size() + out->size();
  kept.emplace(std::move(key), *out);
  return true;
}

// The stream a partner sends for `input` (records as above). A record cut short by the end of the
// input ends the stream before it.
inline std::vector<uint8_t> PartnerStream(const uint8_t* input, size_t size) {
  static const SealSettings* ours = [] {
    auto* s = new SealSettings;
    s->key = kSessionFixedKey;
    s->entropy = SessionFixedEntropy;
    return s;
  }();
  static const SealSettings* other = [] {
    auto* s = new SealSettings;
    s->key = kSessionOtherKey;
    s->entropy = SessionFixedEntropy;
    return s;
  }();
  std::vector<uint8_t> stream;
  size_t at = 0;
  auto take = [&](size_t count) {
    const uint8_t* bytes = at + count <= size ? input + at : nullptr;
    at += count;
    return bytes;
  };
  for (;;) {
    const uint8_t* head = take(6);  // flags, letter, value
    if (head == nullptr) break;
    const uint8_t* nameLength = take(1);
    if (nameLength == nullptr) break;
    const uint8_t* name = take(*nameLength);
    const uint8_t* bodyLength = take(2);
    if (name == nullptr || bodyLength == nullptr) break;
    const size_t bodySize = bodyLength[0] | (size_t{bodyLength[1]} << 8);
    const uint8_t* body = take(bodySize);
    if (body == nullptr) break;
    const uint8_t flags = head[0];

    std::vector<uint8_t> sealedBody;
    const bool hasBody = (flags & kRecordNoBody) == 0;
    if (hasBody && !SealKept(*ours, 'o', body, static_cast<uint32_t>(bodySize), &sealedBody)) {
      break;
    }
    ControlHeader header;
    header.Build(nullptr, static_cast<char>(head[1]), 0, SessionFixedEntropy);
    std::memcpy(header.name, name, *nameLength);
    if (*nameLength < sizeof header.name) header.name[*nameLength] = 0;
    const uint32_t ownValue = head[2] | (uint32_t{head[3]} << 8) | (uint32_t{head[4]} << 16) |
                              (uint32_t{head[5]} << 24);
    header.value = (flags & kRecordOwnValue) != 0 || !hasBody
                       ? ownValue
                       : static_cast<uint32_t>(sealedBody.size());

    if ((flags & kRecordRawHeader) != 0) {
      AppendFrameHeader(stream, static_cast<uint32_t>(*nameLength));
      stream.insert(stream.end(), name, name + *nameLength);
    } else {
      const bool otherKey = (flags & kRecordOtherKey) != 0;
      std::vector<uint8_t> sealedHeader;
      if (!SealKept(otherKey ? *other : *ours, otherKey ? 'x' : 'o',
                    reinterpret_cast<const uint8_t*>(&header), sizeof header, &sealedHeader)) {
        break;
      }
      AppendFrameHeader(stream, static_cast<uint32_t>(sealedHeader.size()));
      stream.insert(stream.end(), sealedHeader.begin(), sealedHeader.end());
    }
    if (hasBody) stream.insert(stream.end(), sealedBody.begin(), sealedBody.end());
    if (stream.size() > kMaxFedStream) break;
  }
  if (stream.size() > kMaxFedStream) stream.resize(kMaxFedStream);
  return stream;
}

// Runs the receive steps of `app` (set up by SessionFixedSetup) on the partner's stream for
// `input`, until a step ends the session (the stream ends in a shut end at the latest). Returns
// the number of steps, or -1 when no socket pair can be made.
inline int ReceiveRecordedSession(AppGlobals& app, const uint8_t* input, size_t size) {
  const std::vector<uint8_t> stream = PartnerStream(input, size);
  int ends[2];
  if (!FeedSocketPair(stream.data(), stream.size(), ends)) return -1;
  PeerSession& peer = app.chatPeer;
  peer.Reset();
  peer.SetAddress("127.0.0.1");
  peer.peerPort = 49154;
  peer.SetScreenName("bob");
  peer.timeoutSeconds = 5;
  peer.AttachConnection(ends[0]);
  SessionSocket socket;
  ReceiveSession session{app, socket, peer, false, vqString("bob"), "SPPC", vqString()};
  int steps = 0;
  for (;;) {
    ++steps;
    if (ReceiveOneMessage(session) != MessageStep::kNext) break;
  }
  peer.CloseConnection();
  close(ends[1]);
  app.receiveThreadRunning = 1;  // as the next session starts
  return steps;
}

/*
 * Plays the far end of a transfer with its own sealing, file cipher and framing, so tests can
 * compare bytes with the code under test. RawEnd moves 20-byte headers and payloads over a socket
 * handle, and RefSealBlock and RefOpenBlock wrap texts and certs. RefSender builds on both: the
 * cert carries the salt and verifier, the chunks run through one RefFileCipher, and the ecert
 * carries the MAC of the ciphertext so far, so it has to follow the last chunk.
 */
#include "transfer_reference_helper.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "support/net/socket.h"

namespace {

// Modes 1, 2 and 3 give salts of 8, 12 and 16 bytes.
int SaltLength(int mode) { return 4 * mode + 4; }

// Writes the lowest byte first whatever the machine's byte order: 0x1234 becomes 34 12 00 00. The
// caller makes sure that four bytes exist at `at`.
void PutU32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const Bytes& in, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[at + i];
  return value;
}

Bytes RandomBytes(size_t length) {
  Bytes bytes(length);
  RAND_bytes(bytes.data(), static_cast<int>(length));
  return bytes;
}

}  // namespace

// The plain bytes are compressed first and then sealed. The block is the mode byte, salt,
// verifier, ciphertext and tag in that order, which RefOpenBlock cuts apart by position.
Bytes RefSealBlock(const Bytes& plain, const std::string& key, int mode) {
  uLongf streamLength = compressBound(plain.size());
  Bytes stream(streamLength);
  compress2(stream.data(), &streamLength, plain.data(), plain.size(), 6);
  // compressBound gave the worst case; the buffer is cut to the length compress2 wrote back, so no
  // padding is sealed.
  stream.resize(streamLength);
  const Bytes salt = RandomBytes(SaltLength(mode));
  const RefSealed sealed = RefSeal(mode, FromText(key), salt, stream);
  Bytes block{static_cast<uint8_t>(mode)};
  block.insert(block.end(), salt.begin(), salt.end());
  block.insert(block.end(), sealed.verifier.begin(), sealed.verifier.end());
  block.insert(block.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
  block.insert(block.end(), sealed.tag.begin(), sealed.tag.end());
  return block;
}

std::optional<Bytes> RefOpenBlock(const Bytes& sealed, const std::string& key) {
  // The mode byte sets the salt length and with it every later offset, so it is checked before
  // use.
  if (sealed.empty() || sealed[0] < 1 || sealed[0] > 3) return std::nullopt;
  const int mode = sealed[0];
  const size_t s = SaltLength(mode);
  // The least size is mode byte, salt, two verifier bytes and ten tag bytes, 29 for mode 3. A
  // shorter block would make the ranges below overlap or run outside it.
  if (sealed.size() < 1 + s + 2 + 10) return std::nullopt;
  const Bytes salt(sealed.begin() + 1, sealed.begin() + 1 + s);
  const Bytes verifier(sealed.begin() + 1 + s, sealed.begin() + 3 + s);
  const Bytes ciphertext(sealed.begin() + 3 + s, sealed.end() - 10);
  const Bytes tag(sealed.end() - 10, sealed.end());
  Bytes stream;
  if (!RefOpen(mode, FromText(key), salt, verifier, ciphertext, tag, &stream)) return std::nullopt;
  // The plain text may be 1 MiB at most; uncompress fails on a longer one and the block counts as
  // unopened.
  Bytes plain(1 << 20);
  uLongf plainLength = plain.size();
  if (uncompress(plain.data(), &plainLength, stream.data(), stream.size()) != Z_OK) {
    return std::nullopt;
  }
  plain.resize(plainLength);
  return plain;
}

RefKeys RefDeriveKeys(const std::string& key, const Bytes& salt, int mode) {
  const size_t k = 8 * mode + 8;  // 16, 24, 32
  // One derivation yields both keys and the verifier. For mode 3, k is 32 and 66 bytes are made:
  // 0-31 for AES, 32-63 for the HMAC, 64-65 for the verifier.
  const Bytes derived = RefPbkdf2(FromText(key), salt, 1000, 2 * k + 2);
  RefKeys keys;
  keys.aesKey.assign(derived.begin(), derived.begin() + k);
  keys.hmacKey.assign(derived.begin() + k, derived.begin() + 2 * k);
  keys.verifier.assign(derived.begin() + 2 * k, derived.end());
  return keys;
}

RefFileCipher::RefFileCipher(const std::string& key, int mode, const Bytes& salt)
    : keys_(RefDeriveKeys(key, salt, mode)), mode_(mode), salt_(salt) {}

Bytes RefFileCipher::Encipher(const Bytes& plain) {
  // The ciphertext kept so far doubles as the keystream position. After a chunk of 100 bytes, one
  // of 50 uses keystream bytes 100 to 149, so the result does not depend on how the data is split.
  const size_t offset = ciphertext_.size();
  const Bytes stream = RefCtrKeystream(keys_.aesKey, offset + plain.size());
  Bytes out(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) out[i] = plain[i] ^ stream[offset + i];
  ciphertext_.insert(ciphertext_.end(), out.begin(), out.end());
  return out;
}

Bytes RefFileCipher::Decipher(const Bytes& ciphertext) {
  const size_t offset = ciphertext_.size();
  const Bytes stream = RefCtrKeystream(keys_.aesKey, offset + ciphertext.size());
  Bytes out(ciphertext.size());
  for (size_t i = 0; i < ciphertext.size(); ++i) out[i] = ciphertext[i] ^ stream[offset + i];
  // The input is kept here, not the output, so Mac covers ciphertext in both directions. Both
  // methods advance the same position, so one object serves one direction.
  ciphertext_.insert(ciphertext_.end(), ciphertext.begin(), ciphertext.end());
  return out;
}

Bytes RefFileCipher::Mac() const {
  const Bytes full = RefHmacSha1(keys_.hmacKey, ciphertext_);
  // The 20-byte HMAC-SHA1 is cut to its first ten bytes.
  return Bytes(full.begin(), full.begin() + 10);
}

Bytes RefHeader(uint32_t length, uint32_t kind, uint32_t checkWord) {
  // Bytes 12 to 19 stay zero; ReadHeader reads them as `value`.
  Bytes header(20, 0);
  PutU32(header, 0, checkWord);
  PutU32(header, 4, length);
  PutU32(header, 8, kind);
  return header;
}

Bytes RefCert(const RefFileCipher& cipher) {
  // Everything outside the three fields is random filler. The longest salt, 16 bytes, ends at
  // offset 130, well clear of the verifier at 215.
  Bytes cert = RandomBytes(1055);
  cert[15] = static_cast<uint8_t>(cipher.Mode());
  std::memcpy(&cert[115], cipher.Salt().data(), cipher.Salt().size());
  std::memcpy(&cert[215], cipher.Keys().verifier.data(), 2);
  return cert;
}

Bytes RefEcert(const Bytes& mac) {
  Bytes ecert = RandomBytes(1055);
  std::memcpy(&ecert[315], mac.data(), mac.size());
  return ecert;
}

bool RawEnd::Send(const Bytes& bytes) {
  vqSocket writer;
  return writer.Send(handle_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

std::optional<Bytes> RawEnd::Read(size_t length) {
  Bytes bytes(length);
  // An empty read succeeds without waiting on the socket.
  if (length == 0) return bytes;
  vqSocket reader;
  // The wait is split into seconds and microseconds: 1500 ms becomes 1 and 500000.
  const long got =
      reader.ReceiveWait(handle_, bytes.data(), length, waitMs_ / 1000, (waitMs_ % 1000) * 1000);
  if (got != static_cast<long>(length)) return std::nullopt;
  return bytes;
}

bool RawEnd::ReadHeader(Frame* frame) {
  const std::optional<Bytes> raw = Read(20);
  if (!raw) return false;
  frame->raw = *raw;
  frame->checkWord = GetU32(*raw, 0);
  frame->length = GetU32(*raw, 4);
  frame->kind = GetU32(*raw, 8);
  frame->value = static_cast<int64_t>(GetU32(*raw, 12)) |
                 (static_cast<int64_t>(GetU32(*raw, 16)) << 32);
  return true;
}

bool RawEnd::ReadFrame(Frame* frame, Bytes* payload) {
  payload->clear();
  if (!ReadHeader(frame)) return false;
  // In a status frame the length field holds the status itself, not a byte count, so no payload
  // follows. Reading one would swallow the next frame.
  if (frame->kind == kRefStatusKind || frame->length == 0) return true;
  // The length comes from the other end, so it is limited to 2 MiB before a buffer of that size is
  // made.
  if (frame->length > (1u << 21)) return false;
  const std::optional<Bytes> data = Read(frame->length);
  if (!data) return false;
  *payload = *data;
  return true;
}

std::optional<std::string> RawEnd::ReadSealedText(const std::string& key) {
  Frame frame;
  Bytes payload;
  if (!ReadFrame(&frame, &payload) || frame.kind != kRefDataKind || payload.empty()) {
    return std::nullopt;
  }
  const std::optional<Bytes> plain = RefOpenBlock(payload, key);
  if (!plain) return std::nullopt;
  return std::string(plain->begin(), plain->end());
}

bool RawEnd::AtEnd() {
  uint8_t byte;
  vqSocket reader;
  // A byte that does arrive is consumed, so the stream is out of step after a false result.
  return reader.ReceiveWait(handle_, &byte, 1, waitMs_ / 1000, (waitMs_ % 1000) * 1000) <= 0;
}

namespace {

Bytes RandomSalt(int mode) { return RandomBytes(static_cast<size_t>(SaltLength(mode))); }

}  // namespace

RefSender::RefSender(RawEnd& end, const std::string& cipherKey, int mode)
    : end_(end), cipher_(cipherKey, mode, RandomSalt(mode)) {}

bool RefSender::SendCert(const std::string& sealKey) {
  // The cert is sealed under `sealKey`, while the file keys came from the constructor's
  // `cipherKey`; the two may differ.
  return end_.SendFrame(kRefDataKind, RefSealBlock(RefCert(cipher_), sealKey));
}

std::optional<std::string> RefSender::SendHeader(const std::string& header) {
  // An empty result can mean a failed send as well as a missing or unreadable reply.
  if (!end_.SendSealedText(header)) return std::nullopt;
  return end_.ReadSealedText();
}

std::string RefSender::Header(const std::string& name, uint64_t size, int64_t time,
                              const std::string& option) {
  return "<<NAME>>" + name + "<<SIZE>>" + std::to_string(size) + "<<TS>>" +
         std::to_string(time) + "<<OPTION>>" + option;
}

bool RefSender::SendChunk(const Bytes& plain, bool flipInFlight) {
  Bytes ciphertext = cipher_.Encipher(plain);
  // The flip comes after Encipher has kept the true ciphertext, so the MAC no longer matches what
  // the receiver gets.
  if (flipInFlight && !ciphertext.empty()) ciphertext[ciphertext.size() / 2] ^= 0x10;
  return end_.SendFrame(kRefDataKind, ciphertext);
}

std::optional<uint32_t> RefSender::ReadStatus() {
  RawEnd::Frame frame;
  if (!end_.ReadHeader(&frame) || frame.kind != kRefStatusKind) return std::nullopt;
  return frame.length;
}

bool RefSender::SendData(const Bytes& data, size_t chunk) {
  // `chunk` must be above zero, as it is the loop's step. Ten bytes with a chunk of 4 go out as 4,
  // 4 and 2.
  for (size_t at = 0; at < data.size(); at += chunk) {
    const size_t length = std::min(chunk, data.size() - at);
    if (!SendChunk(Bytes(data.begin() + at, data.begin() + at + length))) return false;
    // Each chunk waits for its own answer; another status, or none, ends the sending.
    if (ReadStatus() != kRefTransferOkSlot) return false;
  }
  // Empty data sends nothing at all, not even the closing status.
  return data.empty() || end_.SendStatus(0);
}

bool RefSender::SendEcert(bool tamper) {
  Bytes mac = cipher_.Mac();
  // One bit of the MAC changes before sealing, so the block itself still opens and only the MAC
  // inside is wrong.
  if (tamper) mac[0] ^= 1;
  return end_.SendFrame(kRefDataKind, RefSealBlock(RefEcert(mac)));
}

/*
 * Builds and parses binary records with little-endian integers: 20-byte frames, certificate blocks
 * of 1282 and 770 bytes, sealed buffers and a 1024-byte session plaintext. A certificate is sealed
 * with 66 bytes derived from password and salt and carries them along, so opening it takes no
 * password. The block functions only move its fields to and from fixed offsets; checking is left
 * to RefOpenCertificate. Sealed buffers go through RefSeal and RefOpen instead, which derive the
 * keys from the key text on each call.
 */
#include "tests/common/cscr_reference.h"

#include <algorithm>

namespace {

// Low byte first: 1282 (0x502) is stored as 02 05 00 00.
void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes Slice(const Bytes& bytes, size_t offset, size_t length) {
  return Bytes(bytes.begin() + offset, bytes.begin() + offset + length);
}

// Writes in place and never grows the vector, so `bytes` must already reach offset + piece.size().
void Put(Bytes& bytes, size_t offset, const Bytes& piece) {
  std::copy(piece.begin(), piece.end(), bytes.begin() + offset);
}

Bytes XorKeystream(const Bytes& aesKey, const Bytes& data) {
  if (data.empty()) return data;
  Bytes stream = RefCtrKeystream(aesKey, data.size());
  Bytes out = data;
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= stream[i];
  return out;
}

Bytes Tag(const Bytes& hmacKey, const Bytes& ciphertext) {
  Bytes mac = RefHmacSha1(hmacKey, ciphertext);
  return Bytes(mac.begin(), mac.begin() + 10);
}

// The record fields from offset 2, as both blocks carry them.
void PutHead(Bytes& block, const RefCertificate& c) {
  // The pieces touch: 2 + 16 = 18, 18 + 66 = 84, 84 + 2 = 86, ending at 96. Each is copied at its
  // full length, so a longer one would spill into its neighbour.
  Put(block, 2, c.salt);
  Put(block, 18, c.keyMaterial);
  Put(block, 84, c.verifier);
  Put(block, 86, c.tag);
}

RefCertificate ReadHead(const Bytes& block) {
  RefCertificate c;
  c.salt = Slice(block, 2, 16);
  c.keyMaterial = Slice(block, 18, 66);
  c.verifier = Slice(block, 84, 2);
  c.tag = Slice(block, 86, 10);
  return c;
}

}  // namespace

uint32_t RefU32(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

Bytes RefFrame::Encode() const {
  Bytes bytes(20, 0);
  PutU32(bytes, 0, checkWord);
  PutU32(bytes, 4, length);
  PutU32(bytes, 8, kind);
  for (int i = 0; i < 8; ++i) bytes[12 + i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

RefFrame RefFrame::Decode(const uint8_t bytes[20]) {
  Bytes b(bytes, bytes + 20);
  RefFrame frame;
  frame.checkWord = RefU32(b, 0);
  frame.length = RefU32(b, 4);
  frame.kind = RefU32(b, 8);
  frame.value = 0;
  // Shifts reach 56 bits, so each byte is widened to 64 bits first; shifting an int that far is
  // undefined.
  for (int i = 0; i < 8; ++i) frame.value |= static_cast<uint64_t>(b[12 + i]) << (8 * i);
  return frame;
}

RefCertificate RefSealCertificate(const Bytes& password, const Bytes& salt, const Bytes& plain) {
  RefCertificate c;
  c.salt = salt;
  // Bytes 0..31 are the cipher key, 32..63 the MAC key and 64..65 the verifier, the same split as
  // mode 3 of RefSeal.
  c.keyMaterial = RefPbkdf2(password, salt, 1000, 66);
  c.verifier = Slice(c.keyMaterial, 64, 2);
  c.ciphertext = XorKeystream(Slice(c.keyMaterial, 0, 32), plain);
  c.tag = Tag(Slice(c.keyMaterial, 32, 32), c.ciphertext);
  return c;
}

std::optional<Bytes> RefOpenCertificate(const RefCertificate& c) {
  // The size test comes first because Slice would read past shorter key material.
  if (c.keyMaterial.size() != 66 || c.verifier != Slice(c.keyMaterial, 64, 2)) return std::nullopt;
  if (c.tag != Tag(Slice(c.keyMaterial, 32, 32), c.ciphertext)) return std::nullopt;
  return XorKeystream(Slice(c.keyMaterial, 0, 32), c.ciphertext);
}

Bytes RefCertBlock(const RefCertificate& c) {
  Bytes block(1282, 0);
  block[0] = 1;
  PutHead(block, c);
  Put(block, 258, c.ciphertext);
  return block;
}

RefCertificate RefReadCertBlock(const Bytes& block) {
  Bytes full = block;
  // A short block is filled with zeros and a long one cut, so the slices stay in range. The
  // ciphertext comes back as 1024 bytes, so the tag fits only if that many were sealed.
  full.resize(1282, 0);
  RefCertificate c = ReadHead(full);
  c.ciphertext = Slice(full, 258, 1024);
  return c;
}

Bytes RefAuthBlock(const RefCertificate& name, uint8_t mode, const Bytes& counter,
                   std::optional<uint32_t> nameLength) {
  Bytes block(770, 0);
  block[0] = 1;
  block[1] = mode;
  PutHead(block, name);
  PutU32(block, 96, nameLength.value_or(static_cast<uint32_t>(name.ciphertext.size())));
  Put(block, 100, Bytes(name.ciphertext.begin(),
                        name.ciphertext.begin() + std::min<size_t>(name.ciphertext.size(), 670)));
  // Written after the name: a 256-byte counter fills 258..513 and its copy 514..769, replacing any
  // name ciphertext past its first 158 bytes.
  Put(block, 258, counter);
  Put(block, 514, counter);
  return block;
}

RefCertificate RefReadAuthBlock(const Bytes& block, uint32_t* nameLength) {
  RefCertificate c = ReadHead(block);
  *nameLength = RefU32(block, 96);
  // The announced length is reported as read but the copy is capped: a 770-byte block announcing
  // 5000 yields 670 bytes. The block must hold at least 100 bytes, or the subtraction wraps.
  c.ciphertext = Slice(block, 100, std::min<size_t>(*nameLength, block.size() - 100));
  return c;
}

Bytes RefSealBuffer(const Bytes& data, const std::string& key, int mode, const Bytes& salt) {
  Bytes out{static_cast<uint8_t>(mode)};
  if (mode == 0) {
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  RefSealed sealed = RefSeal(mode, FromText(key), salt, data);
  out.insert(out.end(), salt.begin(), salt.end());
  out.insert(out.end(), sealed.verifier.begin(), sealed.verifier.end());
  out.insert(out.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
  out.insert(out.end(), sealed.tag.begin(), sealed.tag.end());
  return out;
}

std::optional<Bytes> RefOpenBuffer(const Bytes& sealed, const std::string& key) {
  if (sealed.empty()) return std::nullopt;
  const int mode = sealed[0];
  if (mode == 0) return Slice(sealed, 1, sealed.size() - 1);
  if (mode > 3) return std::nullopt;
  // The salt is 8, 12 or 16 bytes for modes 1 to 3. In mode 3 the overhead is 1 + 16 + 2 + 10 =
  // 29, so 34 sealed bytes hold 5 of data. The size test keeps the unsigned `n` from wrapping;
  // empty data (n = 0) is accepted.
  const size_t s = 4 * mode + 4;
  if (sealed.size() < 1 + s + 2 + 10) return std::nullopt;
  const size_t n = sealed.size() - (1 + s + 2 + 10);
  Bytes data;
  if (!RefOpen(mode, FromText(key), Slice(sealed, 1, s), Slice(sealed, 1 + s, 2),
               Slice(sealed, 3 + s, n), Slice(sealed, 3 + s + n, 10), &data)) {
    return std::nullopt;
  }
  return data;
}

Bytes RefSessionPlain(const std::string& address, uint32_t port, uint32_t time, const Bytes& tail) {
  Bytes plain(1024, 0);
  PutU32(plain, 0, static_cast<uint32_t>(address.size()));
  Put(plain, 4, FromText(address));
  PutU32(plain, 4 + address.size(), port);
  PutU32(plain, 8 + address.size(), time);
  // The tail fills the rest: after a 9-character address the port is at 13, the time at 17 and the
  // tail at 21 with 1003 bytes. `tail` must hold at least that many, and the address at most 1012.
  Put(plain, 12 + address.size(), Bytes(tail.begin(), tail.begin() + (1012 - address.size())));
  return plain;
}

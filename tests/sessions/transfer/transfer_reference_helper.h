// An independent peer of the file transfer for the tests: sealed texts and blocks, the file
// cipher and the frames, built from the byte layouts with zlib and the OpenSSL reference pieces
// (tests/common/crypto_reference.h), never with the program's own sealing or cipher code. Tests
// play either end of a transfer with it on the raw end of a loopback connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "seal_test_helper.h"  // kTestKey, the key both ends of the session tests share
#include "tests/common/crypto_reference.h"

// `plain` compressed into one zlib stream and sealed under `key` in `mode` with a fresh salt.
Bytes RefSealBlock(const Bytes& plain, const std::string& key = kTestKey, int mode = 1);
// A sealed block opened under `key` and expanded; nothing when the verifier, tag or stream fail.
std::optional<Bytes> RefOpenBlock(const Bytes& sealed, const std::string& key = kTestKey);

// The key material the sealed-data scheme derives for `key` and `salt` in `mode`.
struct RefKeys {
  Bytes aesKey;
  Bytes hmacKey;
  Bytes verifier;  // 2 bytes
};
RefKeys RefDeriveKeys(const std::string& key, const Bytes& salt, int mode);

// The file cipher of one transfer: one counter-mode stream over every chunk, one MAC over all of
// the ciphertext.
class RefFileCipher {
 public:
  RefFileCipher(const std::string& key, int mode, const Bytes& salt);
  // The next bytes of the stream, enciphered or deciphered.
  Bytes Encipher(const Bytes& plain);
  Bytes Decipher(const Bytes& ciphertext);
  // The 10-byte MAC over everything enciphered so far.
  Bytes Mac() const;
  const RefKeys& Keys() const { return keys_; }
  int Mode() const { return mode_; }
  const Bytes& Salt() const { return salt_; }

 private:
  RefKeys keys_;
  int mode_;
  Bytes salt_;
  Bytes ciphertext_;  // all of it, for the MAC
};

// The 20-byte block header as the wire carries it.
Bytes RefHeader(uint32_t length, uint32_t kind, uint32_t checkWord = 0xFEFE);
inline constexpr uint32_t kRefDataKind = 0x5356;    // 'S','V'
inline constexpr uint32_t kRefStatusKind = 78;      // the status header
inline constexpr uint32_t kRefTransferOkSlot = 0xE24E5668;
inline constexpr uint32_t kRefNextFileSlot = 0xF8755734;
inline constexpr uint32_t kRefLastFileSlot = 0x50CE25B2;

// A 1055-byte certificate of `cipher` (random bytes, then the mode at 15, the salt at 115 and
// the verifier at 215), or an ecert with `mac` at 315.
Bytes RefCert(const RefFileCipher& cipher);
Bytes RefEcert(const Bytes& mac);

// One end of a connection read and written frame by frame, every wait bounded.
class RawEnd {
 public:
  explicit RawEnd(int handle, int waitMs = 20000) : handle_(handle), waitMs_(waitMs) {}
  bool Send(const Bytes& bytes);
  bool SendFrame(uint32_t kind, const Bytes& payload) {
    Bytes all = RefHeader(static_cast<uint32_t>(payload.size()), kind);
    all.insert(all.end(), payload.begin(), payload.end());
    return Send(all);
  }
  bool SendStatus(uint32_t slot) { return Send(RefHeader(slot, kRefStatusKind)); }
  bool SendSealedText(const std::string& text, const std::string& key = kTestKey) {
    return SendFrame(kRefDataKind, RefSealBlock(FromText(text), key));
  }
  // Exactly `length` bytes; nothing when they do not come within the waits.
  std::optional<Bytes> Read(size_t length);
  // A header's fields; false when 20 bytes did not come.
  struct Frame {
    uint32_t checkWord = 0;
    uint32_t length = 0;
    uint32_t kind = 0;
    int64_t value = 0;
    Bytes raw;  // the 20 bytes
  };
  bool ReadHeader(Frame* frame);
  // A header and its payload (a status header has none, whatever its slot).
  bool ReadFrame(Frame* frame, Bytes* payload);
  // A sealed text opened under `key`; nothing on any failure.
  std::optional<std::string> ReadSealedText(const std::string& key = kTestKey);
  // True when the other end closed (or fell silent) with nothing more sent.
  bool AtEnd();
  int Handle() const { return handle_; }

 private:
  int handle_;
  int waitMs_;
};

// The sending side of a transfer played with the reference pieces on a raw end.
class RefSender {
 public:
  RefSender(RawEnd& end, const std::string& cipherKey = kTestKey, int mode = 1);
  // The cert (sealed under `sealKey`).
  bool SendCert(const std::string& sealKey = kTestKey);
  // A header text; returns the receiver's reply text, nothing when none came.
  std::optional<std::string> SendHeader(const std::string& header);
  // "<<NAME>>" name "<<SIZE>>" size "<<TS>>" time "<<OPTION>>" option.
  static std::string Header(const std::string& name, uint64_t size, int64_t time = 0,
                            const std::string& option = "Default");
  // One enciphered chunk, without reading its status. With `flipInFlight` one bit of the
  // ciphertext is changed on the way (the MAC is of the ciphertext as enciphered).
  bool SendChunk(const Bytes& plain, bool flipInFlight = false);
  // The status slot after a chunk; nothing when none came.
  std::optional<uint32_t> ReadStatus();
  // `data` in chunks of `chunk` bytes, each followed by its status (all must be "Transfer OK"),
  // then the end-of-file notice.
  bool SendData(const Bytes& data, size_t chunk = 4096);
  bool SendStatus(uint32_t slot) { return end_.SendStatus(slot); }
  // The ecert with the MAC of everything sent (a flipped MAC bit with `tamper`).
  bool SendEcert(bool tamper = false);
  RefFileCipher& Cipher() { return cipher_; }

 private:
  RawEnd& end_;
  RefFileCipher cipher_;
};

// vqBufferedStream: the device a vqBufferCache writes its pieces back to and loads them from.
// A stream (the log file, the enciphered file) derives from it, owns a cache and attaches itself
// as the cache's device.
//
// Thread safety: none; the owner serialises access to the stream and its cache.
#pragma once

#include <cstdint>

class vqBufferedStream {
 public:
  virtual ~vqBufferedStream() = default;

  // Fills buffer[0..length) with the piece named by `key` (the slot's second key). True on
  // success; false when the piece cannot be had (the device may then clear its read-ok flag).
  [[nodiscard]] virtual bool ReadBlock(uint8_t* buffer, uint32_t length, uint32_t key) = 0;

  // Writes buffer[0..length) out as the piece named by `key` (the slot's first key). True when
  // the bytes reached the device (or the key names nothing to write); false when they did not,
  // in which case the cache keeps the piece. A device whose file is not ready clears its
  // write-ok flag and returns false.
  [[nodiscard]] virtual bool WriteBlock(const uint8_t* buffer, uint32_t length, uint32_t key) = 0;

  // The cache writes back only while WriteOk() holds and loads only while ReadOk() holds.
  bool WriteOk() const { return writeOk_; }
  bool ReadOk() const { return readOk_; }

 protected:
  vqBufferedStream() = default;
  // Derived classes set both flags on construction, and clear them while their file is not ready.
  void SetWriteOk(bool ok) { writeOk_ = ok; }
  void SetReadOk(bool ok) { readOk_ = ok; }

 private:
  bool writeOk_ = false;
  bool readOk_ = false;
};

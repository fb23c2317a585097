// Little-endian integer fields for records and headers that are written to files and sockets as
// plain bytes.
//
// Invariants (checked by the static_asserts at the end of this file):
//   1. Each object is nothing but its bytes, least significant byte first: sizeof is 2, 4 or 8,
//      alignment is 1, there are no virtual functions and no other members. A field may therefore
//      stand at any byte offset inside a record, and the record may be copied with memcpy and
//      written or read as it is.
//   2. Every read assembles the value from the bytes and every write stores the bytes, so the image
//      is the same on every processor, whatever its own byte order.
//   3. Arithmetic is done on the unsigned value and stored modulo 2^N: there is no signed overflow.
//
// Comparisons with plain integers compare the mathematical values (std::cmp_*), so a vqUInt32
// length compared with a 64-bit size_t, or a vqInt32 compared with an unsigned count, never wraps.
//
// Thread safety: plain values; no locking and no allocation. Concurrent reads are safe; a write
// needs the same exclusion as a write to any other shared variable.
#ifndef QUORIN_SUPPORT_TEXT_LITTLE_ENDIAN_H_
#define QUORIN_SUPPORT_TEXT_LITTLE_ENDIAN_H_

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

// Byte-image helpers shared by the classes below; callers that parse or build a buffer directly
// may use them too. REQUIRES: the span covers the field's bytes.
constexpr uint16_t DecodeLittleEndian16(std::span<const uint8_t, 2> in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}
constexpr void EncodeLittleEndian16(uint16_t value, std::span<uint8_t, 2> out) {
  out[0] = static_cast<uint8_t>(value & 0xFF);
  out[1] = static_cast<uint8_t>(value >> 8);
}
constexpr uint32_t DecodeLittleEndian32(std::span<const uint8_t, 4> in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}
constexpr void EncodeLittleEndian32(uint32_t value, std::span<uint8_t, 4> out) {
  out[0] = static_cast<uint8_t>(value & 0xFF);
  out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
  out[3] = static_cast<uint8_t>((value >> 24) & 0xFF);
}

// vqUInt16: an unsigned 16-bit value stored as 2 bytes, low byte first. Assigning an int stores
// its low 16 bits.
class vqUInt16 {
 public:
  constexpr vqUInt16() : bytes_{} {}
  constexpr vqUInt16(uint16_t value) : bytes_{} { Encode(value); }  // NOLINT: implicit on purpose
  vqUInt16(const vqUInt16&) = default;
  vqUInt16& operator=(const vqUInt16&) = default;

  // Stores the low 16 bits of value.
  constexpr vqUInt16& operator=(int value) {
    Encode(static_cast<uint16_t>(value));
    return *this;
  }
  constexpr void Set(uint16_t value) { Encode(value); }
  constexpr uint16_t Get() const { return Decode(); }

  // Encode stores value as the byte image; Decode reads the value back from it.
  constexpr void Encode(uint16_t value) { EncodeLittleEndian16(value, bytes_); }
  constexpr uint16_t Decode() const { return DecodeLittleEndian16(bytes_); }

  // The byte image, least significant byte first.
  constexpr std::span<const uint8_t, 2> Bytes() const { return bytes_; }

  friend constexpr bool operator==(const vqUInt16& a, const vqUInt16& b) {
    return a.Get() == b.Get();
  }
  friend constexpr std::strong_ordering operator<=>(const vqUInt16& a, const vqUInt16& b) {
    return a.Get() <=> b.Get();
  }
  template <std::integral T>
  friend constexpr bool operator==(const vqUInt16& a, T b) {
    return std::cmp_equal(a.Get(), b);
  }
  template <std::integral T>
  friend constexpr std::strong_ordering operator<=>(const vqUInt16& a, T b) {
    return std::cmp_less(a.Get(), b)      ? std::strong_ordering::less
           : std::cmp_greater(a.Get(), b) ? std::strong_ordering::greater
                                          : std::strong_ordering::equal;
  }

 private:
  uint8_t bytes_[2];
};

// vqUInt32: an unsigned 32-bit value stored as 4 bytes, least significant first.
class vqUInt32 {
 public:
  constexpr vqUInt32() : bytes_{} {}
  constexpr vqUInt32(uint32_t value) : bytes_{} { Encode(value); }  // NOLINT: implicit on purpose
  vqUInt32(const vqUInt32&) = default;
  vqUInt32& operator=(const vqUInt32&) = default;

  constexpr vqUInt32& operator=(uint32_t value) {
    Encode(value);
    return *this;
  }
  constexpr void Set(uint32_t value) { Encode(value); }
  constexpr uint32_t Get() const { return Decode(); }

  constexpr void Encode(uint32_t value) { EncodeLittleEndian32(value, bytes_); }
  constexpr uint32_t Decode() const { return DecodeLittleEndian32(bytes_); }

  constexpr std::span<const uint8_t, 4> Bytes() const { return bytes_; }

  friend constexpr bool operator==(const vqUInt32& a, const vqUInt32& b) {
    return a.Get() == b.Get();
  }
  friend constexpr std::strong_ordering operator<=>(const vqUInt32& a, const vqUInt32& b) {
    return a.Get() <=> b.Get();
  }
  template <std::integral T>
  friend constexpr bool operator==(const vqUInt32& a, T b) {
    return std::cmp_equal(a.Get(), b);
  }
  template <std::integral T>
  friend constexpr std::strong_ordering operator<=>(const vqUInt32& a, T b) {
    return std::cmp_less(a.Get(), b)      ? std::strong_ordering::less
           : std::cmp_greater(a.Get(), b) ? std::strong_ordering::greater
                                          : std::strong_ordering::equal;
  }

 private:
  uint8_t bytes_[4];
};

// vqInt32: a signed 32-bit value stored as its two's-complement image, 4 bytes, least significant
// first.
class vqInt32 {
 public:
  constexpr vqInt32() : bytes_{} {}
  constexpr vqInt32(int32_t value) : bytes_{} { Encode(value); }  // NOLINT: implicit on purpose
  vqInt32(const vqInt32&) = default;
  vqInt32& operator=(const vqInt32&) = default;

  constexpr vqInt32& operator=(int32_t value) {
    Encode(value);
    return *this;
  }
  constexpr void Set(int32_t value) { Encode(value); }
  constexpr int32_t Get() const { return Decode(); }

  constexpr void Encode(int32_t value) {
    EncodeLittleEndian32(static_cast<uint32_t>(value), bytes_);
  }
  constexpr int32_t Decode() const { return static_cast<int32_t>(DecodeLittleEndian32(bytes_)); }

  constexpr std::span<const uint8_t, 4> Bytes() const { return bytes_; }

  // Stores value + 1 (value - 1), wrapping modulo 2^32, and returns a copy holding the old value.
  constexpr vqInt32 operator++(int) {
    vqInt32 old = *this;
    EncodeLittleEndian32(DecodeLittleEndian32(bytes_) + 1u, bytes_);
    return old;
  }
  constexpr vqInt32 operator--(int) {
    vqInt32 old = *this;
    EncodeLittleEndian32(DecodeLittleEndian32(bytes_) - 1u, bytes_);
    return old;
  }

  friend constexpr bool operator==(const vqInt32& a, const vqInt32& b) {
    return a.Get() == b.Get();
  }
  friend constexpr std::strong_ordering operator<=>(const vqInt32& a, const vqInt32& b) {
    return a.Get() <=> b.Get();
  }
  template <std::integral T>
  friend constexpr bool operator==(const vqInt32& a, T b) {
    return std::cmp_equal(a.Get(), b);
  }
  template <std::integral T>
  friend constexpr std::strong_ordering operator<=>(const vqInt32& a, T b) {
    return std::cmp_less(a.Get(), b)      ? std::strong_ordering::less
           : std::cmp_greater(a.Get(), b) ? std::strong_ordering::greater
                                          : std::strong_ordering::equal;
  }

 private:
  uint8_t bytes_[4];
};

// vqInt64: a signed 64-bit value stored as 8 bytes, least significant first: the low 32-bit half
// in bytes 0 to 3, the high half in bytes 4 to 7. It is set from (low half, high half); the high
// half carries the sign.
class vqInt64 {
 public:
  constexpr vqInt64() : bytes_{} {}
  constexpr vqInt64(uint32_t low, uint32_t high) : bytes_{} { Set(low, high); }
  // The whole value at once: the halves are its low and high 32 bits.
  explicit constexpr vqInt64(int64_t value) : bytes_{} { Encode(value); }
  vqInt64(const vqInt64&) = default;
  vqInt64& operator=(const vqInt64&) = default;

  constexpr vqInt64& operator=(int64_t value) {
    Encode(value);
    return *this;
  }
  constexpr void Set(uint32_t low, uint32_t high) {
    EncodeLittleEndian32(low, std::span<uint8_t, 4>(bytes_, 4));
    EncodeLittleEndian32(high, std::span<uint8_t, 4>(bytes_ + 4, 4));
  }
  constexpr int64_t Get() const { return Decode(); }
  constexpr uint32_t Low() const {
    return DecodeLittleEndian32(std::span<const uint8_t, 4>(bytes_, 4));
  }
  constexpr uint32_t High() const {
    return DecodeLittleEndian32(std::span<const uint8_t, 4>(bytes_ + 4, 4));
  }

  constexpr void Encode(int64_t value) {
    const uint64_t bits = static_cast<uint64_t>(value);
    Set(static_cast<uint32_t>(bits & 0xFFFFFFFFu), static_cast<uint32_t>(bits >> 32));
  }
  constexpr int64_t Decode() const {
    return static_cast<int64_t>((static_cast<uint64_t>(High()) << 32) | Low());
  }

  constexpr std::span<const uint8_t, 8> Bytes() const { return bytes_; }

  // Stores value + 1 (value - 1), the carry (borrow) running from the low half into the high half,
  // wrapping modulo 2^64; returns a copy holding the old value.
  constexpr vqInt64 operator++(int) {
    vqInt64 old = *this;
    Encode(static_cast<int64_t>(static_cast<uint64_t>(Decode()) + 1u));
    return old;
  }
  constexpr vqInt64 operator--(int) {
    vqInt64 old = *this;
    Encode(static_cast<int64_t>(static_cast<uint64_t>(Decode()) - 1u));
    return old;
  }

  friend constexpr bool operator==(const vqInt64& a, const vqInt64& b) {
    return a.Get() == b.Get();
  }
  friend constexpr std::strong_ordering operator<=>(const vqInt64& a, const vqInt64& b) {
    return a.Get() <=> b.Get();
  }
  template <std::integral T>
  friend constexpr bool operator==(const vqInt64& a, T b) {
    return std::cmp_equal(a.Get(), b);
  }
  template <std::integral T>
  friend constexpr std::strong_ordering operator<=>(const vqInt64& a, T b) {
    return std::cmp_less(a.Get(), b)      ? std::strong_ordering::less
           : std::cmp_greater(a.Get(), b) ? std::strong_ordering::greater
                                          : std::strong_ordering::equal;
  }

 private:
  uint8_t bytes_[8];
};

static_assert(sizeof(vqUInt16) == 2 && alignof(vqUInt16) == 1);
static_assert(sizeof(vqUInt32) == 4 && alignof(vqUInt32) == 1);
static_assert(sizeof(vqInt32) == 4 && alignof(vqInt32) == 1);
static_assert(sizeof(vqInt64) == 8 && alignof(vqInt64) == 1);
static_assert(std::is_trivially_copyable_v<vqUInt16> && std::is_standard_layout_v<vqUInt16>);
static_assert(std::is_trivially_copyable_v<vqUInt32> && std::is_standard_layout_v<vqUInt32>);
static_assert(std::is_trivially_copyable_v<vqInt32> && std::is_standard_layout_v<vqInt32>);
static_assert(std::is_trivially_copyable_v<vqInt64> && std::is_standard_layout_v<vqInt64>);

#endif  // QUORIN_SUPPORT_TEXT_LITTLE_ENDIAN_H_

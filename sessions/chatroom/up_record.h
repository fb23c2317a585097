// SppcrUpRecord: the record a chatroom server sends at the end of the log-on (1781 bytes,
// little-endian). The client checks its first two fields and keeps the rest as received:
//
//   offset  size  content                                 after Clear
//   0       4     u32 signature                           65278 (0xFEFE)
//   4       4     u32                                     1024
//   8       20    five u32                                0
//   28      16    two signed 64-bit                       0
//   44      175   seven 25-byte fields                    zero bytes
//   219     8     two i32                                 -1, -1
//   227     24    three i32, three u32                    0
//   251     1530  six 255-byte text fields                zero bytes
//
// Thread safety: a plain value; one thread at a time (the chatroom client's thread writes it).
#pragma once

#include <cstdint>

#include "sessions/chatroom/room_wire.h"

struct SppcrUpRecord {
  uint8_t bytes[kUpRecordSize];

  SppcrUpRecord() { Clear(); }
  // Every field gets the value of the table's last column.
  void Clear();
  // True when the signature is 65278 and the second field 1024.
  [[nodiscard]] bool IsValid() const;
};

static_assert(sizeof(SppcrUpRecord) == kUpRecordSize, "SppcrUpRecord is its wire image");

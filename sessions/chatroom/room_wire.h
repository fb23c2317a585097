// The constants of the chatroom log-on's bytes (written down in sessions/control/FORMAT.md, beside
// the session messages the chatroom runs on once the log-on is over).
//
// Every length the server announces is checked against these before a byte of it is read.
#pragma once

#include <cstdint>

// ---- Log-on frame ----
// The client's first frame: a header alone (length 0) of kind 'N','V'.
inline constexpr char kRoomLogonFirst = 'N';
inline constexpr char kRoomLogonSecond = 'V';

// ---- Banner packet (the payload of one data block, exactly this long) ----
inline constexpr uint32_t kRoomBannerPacketSize = 1500;
inline constexpr uint32_t kRoomBannerAuthModeAt = 1;  // the authentication mode
inline constexpr uint32_t kRoomBannerTextAt = 3;      // text, NUL-terminated within the packet
inline constexpr uint8_t kRoomAuthMode = 3;           // the only mode this client supports

// ---- UP record ----
inline constexpr uint32_t kUpRecordSize = 1781;
// The shortest record read: it must reach past the two fields the client checks, or what was
// there before (the cleared record, which is valid) would pass for the server's.
inline constexpr uint32_t kUpRecordMinLength = 8;
inline constexpr uint32_t kUpRecordSignature = 65278;  // 0xFEFE, offset 0
inline constexpr uint32_t kUpRecordVersion = 1024;     // offset 4

// ---- Letters of the server's control frames ----
inline constexpr char kRoomClosedLetter = 'L';  // in place of the UP record: the server closed

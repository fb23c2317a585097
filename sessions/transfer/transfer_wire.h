// The constants of the file-transfer wire format, shared by the sender and the receiver of files
// (the layouts are written down in FORMAT.md beside this file). Maxima of the sealed texts' plain
// sizes are in sessions/control/wire_limits.h with the other session limits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sessions/control/wire_limits.h"

// ---- Status headers ----
// Kind of the 20-byte status header that travels alone (bytes 4E 00 00 00 on the wire). Its
// length slot carries no length: it is the CRC-32 of one of the status texts, or 0 for a failure.
inline constexpr uint32_t kSppftStatusKind = 78;

inline constexpr char kSppftTransferOk[] = "Transfer OK";
inline constexpr char kSppftNextFile[] = "Sending next file";
inline constexpr char kSppftLastFile[] = "Sending last file";
// CRC-32 of each text's bytes without terminator: the length slots that carry them.
inline constexpr uint32_t kSppftTransferOkSlot = 0xE24E5668;
inline constexpr uint32_t kSppftNextFileSlot = 0xF8755734;
inline constexpr uint32_t kSppftLastFileSlot = 0x50CE25B2;
// A slot of 0: an error notice (also the sender's end-of-file marker).
inline constexpr uint32_t kSppftFailureSlot = 0;

// ---- Certificates ----
// "SPPFT cert" and "SPPFT ecert": random blocks of this size carrying fields of the file cipher.
inline constexpr size_t kSppftCertSize = 1055;
inline constexpr size_t kSppftCertModeOffset = 15;       // 1 byte: the cipher's mode
inline constexpr size_t kSppftCertSaltOffset = 115;      // 16 bytes: its salt field
inline constexpr size_t kSppftCertVerifierOffset = 215;  // 16 bytes: its verifier field
inline constexpr size_t kSppftEcertMacOffset = 315;      // 16 bytes: its MAC field (10 used)
inline constexpr size_t kSppftCertFieldSize = 16;
// Payload of a frame carrying a sealed certificate: a sealed 1055-byte block is about 1100 bytes
// whatever the compression gives, so 1200 refuses anything that cannot be one.
inline constexpr uint32_t kMaxSppftCertFrame = 1200;

// ---- Texts and chunks ----
// Payload of a frame carrying a sealed text: the largest plain text in stored form plus every
// overhead, with room to spare.
inline constexpr uint32_t kMaxSppftTextFrame = kMaxSppftTextPlain + 1024;
// Bytes of file data in one block; the last block of a file may be shorter.
inline constexpr uint32_t kSppftChunkSize = 4096;

// ---- The file header text ----
inline constexpr char kSppftNameTag[] = "<<NAME>>";
inline constexpr char kSppftSizeTag[] = "<<SIZE>>";
inline constexpr char kSppftTimeTag[] = "<<TS>>";
inline constexpr char kSppftOptionTag[] = "<<OPTION>>";
inline constexpr char kSppftDefaultOption[] = "Default";
inline constexpr char kSppftOverwriteOption[] = "Overwrite";
// Texts a receiver takes in place of a header as list markers: no file follows.
inline constexpr char kSppftEndOfList[] = "\\\\End of List\\\\";
inline constexpr char kSppftStartOfList[] = "\\\\Start of list\\\\";

// Replies of the receiver to a file header (sealed texts), and refusals a sender sends in place of
// a header. Only kSppftTransferOk lets data follow.
inline constexpr char kSppftUpToDate[] = "File up2date";
inline constexpr char kSppftNoSpace[] = "Out of disk space";
inline constexpr char kSppftBadName[] = "Bad file name";
inline constexpr char kSppftAccessViolation[] = "Access Violation";
inline constexpr char kSppftAccessNotAllowed[] = "Access not allowed";
inline constexpr char kSppftBadFolder[] = "Bad DIR name";
inline constexpr char kSppftOpenError[] = "Download failed file system open error";
inline constexpr char kSppftSizeError[] = "File size error";
// Texts of failed chunks (they travel as a status header with slot 0).
inline constexpr char kSppftDecryptError[] = "Download failed file decrypt buffer error";
inline constexpr char kSppftWriteError[] = "Download failed file system write error";
// What a sender reads in a chunk status other than "Transfer OK".
inline constexpr char kSppftRemoteFailure[] = "File transfer failed due to remote host error";

// Longest base name a received file may have (bytes), as file systems allow.
inline constexpr size_t kMaxReceivedNameLength = 255;

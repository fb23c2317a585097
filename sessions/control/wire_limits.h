// The constants of the session wire format, shared by every sender and receiver (the layouts are
// written down in FORMAT.md beside this file).
//
// Every length that arrives from a peer is checked against one of the maxima below before
// anything is allocated or read: no peer can make us hold more than the message type allows.
#pragma once

#include <cstdint>

#include "support/net/block_header.h"

// ---- Control header ----
inline constexpr uint32_t kControlHeaderMagic = 65278;    // 0xFEFE
inline constexpr uint32_t kControlHeaderVersion = 1001;
inline constexpr uint32_t kControlHeaderSize = 271;
inline constexpr uint32_t kControlNameFieldSize = 255;     // the name and its NUL
inline constexpr uint32_t kControlNameMaxLength = 254;     // longer names are cut
inline constexpr uint32_t kControlNameEntropyBytes = 8;    // random bytes under a fresh name

// The command letters a header may carry (case matters).
inline constexpr char kControlCommandLetters[] = "ABCDNSTUWadnsu";

// ---- Frames ----
// Kind of every frame of the sessions ('S','V': bytes 56 53 00 00 on the wire).
inline constexpr uint32_t kControlFrameKind = BlockKind('S', 'V');

// ---- Maxima ----
// Payload of a frame that carries a sealed control header: a header sealed in stored form under
// mode 3 is 311 bytes, so 400 leaves room and refuses anything that cannot be a header.
inline constexpr uint32_t kMaxSealedHeaderFrame = 400;
// Plain size of a control header: an unseal of a header stops expanding here.
inline constexpr uint32_t kMaxControlHeaderPlain = kControlHeaderSize;
// Plain size of any message body (chat text, banner, statistics); sealing refuses more, unsealing
// stops expanding here.
inline constexpr uint32_t kMaxBodyPlain = 1048576;
// Sealed size of a body as it arrives raw behind its header: the largest plain body in stored
// form plus every overhead, with room to spare.
inline constexpr uint32_t kMaxSealedBody = kMaxBodyPlain + 1024;
// Plain sizes of the file-transfer messages: a text message and a certificate.
inline constexpr uint32_t kMaxSppftTextPlain = 65536;
inline constexpr uint32_t kMaxSppftCertPlain = 1056;

// ---- Sealing ----
// A sealed block must be longer than this to be unsealed; shorter ones are refused before the
// cipher sees them.
inline constexpr uint32_t kMinSealedBlock = 12;

// ---- Authentication exchange ----
// Blocks of the exchange (layouts in FORMAT.md and cscr_blocks.h).
inline constexpr uint32_t kCscrCertBlockSize = 1282;   // a certificate block
inline constexpr uint32_t kCscrAuthBlockSize = 770;    // the authentication block
inline constexpr uint32_t kCscrCertPlainSize = 1024;   // the plain bytes a certificate seals
inline constexpr uint32_t kCscrRandomBlockSize = 1024; // NewRandomBlock
inline constexpr uint32_t kCscrPasswordSize = 128;     // password of a certificate
inline constexpr uint32_t kCscrChallengeSize = 128;    // the challenge of the password certificate
// The challenge sealed in mode 3 (1 + 16 + 2 + 128 + 10): the largest password certificate the
// accepting side takes.
inline constexpr uint32_t kCscrPcertSize = 157;
// Room of the connecting side for the answer to its password certificate: a longer answer is
// refused before a byte of it is read.
inline constexpr uint32_t kCscrAnswerBufferSize = 1152;
// Longest user-name ciphertext in an authentication block: it must end within the block's first
// 256-byte field (100 + 158 = 258).
inline constexpr uint32_t kCscrMaxNameLength = 158;
// Length field of the acknowledgement of the password certificate's answer (a header alone).
inline constexpr uint32_t kCscrPcertAckLength = 770;
// Kind of the notice sent when the accepting side cannot make its random blocks.
inline constexpr uint32_t kCscrFreshNoticeKind = 0x004E;

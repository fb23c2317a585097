// Pieces the tests of the control messages share: zlib streams made by zlib's one-call functions,
// sealed blocks built from any stream, and an unsealer that keeps the literal expansion bound of
// 2 x sealed length + 140 bytes, as a peer written to the letter would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sessions/control/seal_core.h"
#include "tests/common/crypto_reference.h"

inline constexpr char kTestKey[] = "correct horse";

// Settings with kTestKey, `mode`, `level` and FixedEntropy (repeatable salts).
SealSettings FixedSettings(int mode = 1, int level = 6);

// zlib's compress2 of `data` at `level`.
Bytes Compress2(const Bytes& data, int level);

// `stream` sealed as it stands under `key` in `mode` (no compression of its own): how a peer's
// block with any stream inside is made. Mode 0 gives the plain form.
Bytes SealStream(const Bytes& stream, int mode = 1, const std::string& key = kTestKey);

// The literal receiver: decipher, then expand with zlib's uncompress into 2 x sealed length + 140
// bytes. The plain bytes, or nothing when either step fails.
std::optional<Bytes> LiteralUnseal(const Bytes& sealed, const std::string& key = kTestKey);

// The sealed block's fields, read back with the reference: a mode-1..3 block's salt, and the
// reference seal of `stream` under that salt laid out as a whole block.
Bytes SaltOf(const Bytes& sealed);
Bytes ReferenceBlock(int mode, const std::string& key, const Bytes& salt, const Bytes& stream);

// A buffer's bytes and back.
Bytes ToBytes(const vqByteBuffer& buffer);
vqByteBuffer BufferOf(const Bytes& bytes);

// Which instruction-set paths the crypto primitives take.
//
// AES and SHA-1 each have a portable path (every machine) and a path on the processor's AES and SHA
// instructions, chosen at run time. Each portable path is compiled twice, for any processor and for
// x86 processors with SSSE3 (CryptoUseByteShuffle), also chosen at run time.
// All give identical output; the portable path can be forced so that tests cover it on machines
// that have the instructions.
#pragma once

// True when the processor has the AES instructions (and SSE4.1) and the portable path is not
// forced. Any thread may call it.
bool CryptoUseAesInstructions();

// True when the processor has the SHA instructions (and SSE4.1) and the portable path is not
// forced. Any thread may call it.
bool CryptoUseShaInstructions();

// True when the processor has SSSE3 (with its byte shuffle), which the portable AES and SHA-1 use
// where they can. Not affected by CryptoForcePortable: the portable paths are the ones for
// processors without the AES and SHA instructions, and most of those have it. Any thread may call
// it.
bool CryptoUseByteShuffle();

// Forces the portable paths on (true) or lets the processor's instructions be used (false).
// Meant for tests and benchmarks; the switch is process-wide, so call it only while no other
// thread is inside a crypto function.
void CryptoForcePortable(bool portable);

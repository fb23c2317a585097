// The portable SHA-1 compression compiled for SSSE3, whose byte shuffle loads four big-endian
// message words in one instruction. The build gives this file (and only it) -mssse3 on x86; on
// other processors it is the generic code again and never chosen.
#define VQ_SHA1_PORTABLE_NAMESPACE sha1_portable_ssse3
#include "support/crypto/sha1_portable_body.h"

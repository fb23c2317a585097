// The portable SHA-1 compression for any processor.
#define VQ_SHA1_PORTABLE_NAMESPACE sha1_portable_generic
#include "support/crypto/sha1_portable_body.h"

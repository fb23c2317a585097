// The portable SHA-1 compression compiled for SSSE3 and BMI2. The build gives this file (and only
// it) -mssse3 -mbmi2 on x86; on other processors it is the generic code again and never chosen.
#define VQ_SHA1_PORTABLE_NAMESPACE sha1_portable_ssse3_bmi2
#include "support/crypto/sha1_portable_body.h"

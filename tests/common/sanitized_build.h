// Whether this test program was built with a sanitizer (address or thread), which slows our own
// code several times and brings an allocator of its own: QUORIN_SANITIZED_BUILD for the
// preprocessor, kSanitizedBuild for the code.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORIN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORIN_SANITIZED_BUILD 1
#endif
#endif

#ifdef QUORIN_SANITIZED_BUILD
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Checks on how the tests themselves are built.
#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
TEST(BuildChecksTest, TheAddressSanitizerBuildKeepsAssertionsOn) {
#ifdef NDEBUG
  FAIL() << "NDEBUG is defined in the address-sanitizer build: the invariant checks do not run";
#endif
}
#endif

}  // namespace

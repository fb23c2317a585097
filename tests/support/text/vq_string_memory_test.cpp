// vqString when memory runs out: the calls that can report it return 0 and leave the string as it
// was; the operators, which cannot report it, never leave a piece half appended or an old text in
// place of the new one. A child process runs the edits under an address-space limit just above
// what it already uses, so the large blocks they ask for are refused.
#include "support/text/vq_string.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/std_text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kHeadroom = 32u << 20;   // what the child may still map
constexpr size_t kLargeText = 64u << 20;  // more than the headroom
// A string this long grows to half again its size, more than the headroom too.
constexpr uint32_t kFullText = 40u << 20;
// The widest padding: 126 fill characters.
constexpr int kWidest = 127;
constexpr uint32_t kSpare = 64;  // room for part of the padding only

// Limits the address space to what the process maps now plus kHeadroom; false when unknown.
bool LimitAddressSpace() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  if (!read) return false;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       kHeadroom;
  const rlimit value{limit, limit};
  return setrlimit(RLIMIT_AS, &value) == 0;
}

// Each check that fails is written to stderr; the child's exit code is the count of failures.
int failures = 0;
void Check(bool held, const char* what) {
  if (held) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++failures;
}

// Unused where the sanitizers stop an allocation that fails (see the test).
[[maybe_unused]] void EditsUnderTheLimit() {
  const std::string large(kLargeText, 'L');  // mapped before the limit
  vqString full;
  if (full.Assign(large.c_str(), kFullText) == 0) std::_Exit(101);  // a block of exactly kFullText
  full.Delete(kFullText - kSpare, kSpare);
  if (full.Capacity() - full.Length() != kSpare) std::_Exit(102);
  if (!LimitAddressSpace()) std::_Exit(100);

  vqString s("abc");
  Check(s.Assign(large.c_str()) == 0 && Text(s) == "abc", "Assign reports and keeps the text");
  Check(s.Append(large.c_str()) == 0 && Text(s) == "abc", "Append reports and keeps the text");
  Check(s.Insert(1, large.c_str(), static_cast<uint32_t>(large.size())) == 0 && Text(s) == "abc",
        "Insert reports and keeps the text");
  Check(s.SetLength(static_cast<uint32_t>(kLargeText), true) == 0 && Text(s) == "abc",
        "SetLength reports and keeps the text");

  s << large.c_str();
  Check(Text(s) == "abc", "a streamed text is appended whole or not at all");

  // Part of the padding would fit the block; the whole needs a larger one, which is refused.
  full.SetWidth(kWidest);
  const uint32_t before = full.Length();
  full << 7;
  Check(full.Length() == before, "a padded number is appended whole or not at all");
  full << 'x';
  Check(full.Length() == before, "a padded character is appended whole or not at all");
  Check(full.AppendByteCount(5000u) == 0 && full.Length() == before,
        "AppendByteCount is all or nothing");

  vqString old("old");
  old = large.c_str();
  Check(old.IsEmpty(), "operator= empties the string rather than keep the old text");
  Check(StringOfBytes(large.data(), static_cast<uint32_t>(large.size())).IsEmpty(),
        "StringOfBytes gives an empty string");

  s << 'y';
  Check(Text(s) == "abcy", "small edits still work afterwards");
  std::_Exit(failures);
}

TEST(VqStringOutOfMemoryTest, FailedEditsLeaveTheStringAsItWas) {
#ifdef QUORIN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocators stop the program instead of returning null";
#else
  EXPECT_EXIT(EditsUnderTheLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

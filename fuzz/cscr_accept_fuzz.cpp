// The accepting side of the authentication exchange against an arbitrary connecting side: the
// input is the byte stream that side sends (frame headers included). Key, entropy, clock and peer
// address are fixed, so a recorded stream of a good client (the seed corpus) reaches every check.
// Properties: the result is 0 or 1, and nothing reads past a block (the sanitizers watch).
#include <cstddef>
#include <cstdint>

#include "cscr_accept_harness.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxFedStream) return 0;
  static AppGlobals* app = [] {
    auto* made = new AppGlobals;  // no windows, no log: reports go nowhere
    CscrFixedSetup(*made);
    return made;
  }();
  const int result = AcceptRecordedStream(*app, data, size);
  FuzzCheck(result == 0 || result == 1);
  return 0;
}

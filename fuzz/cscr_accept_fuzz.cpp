// The accepting side of the authentication exchange against an arbitrary connecting side: the
// input is the byte stream that side sends (frame headers included). Key, entropy, clock and peer
// address are fixed, so a recorded stream of a good client (the seed corpus) reaches every check.
// It runs as the chat server runs it for a caller: reports held until the key is proven, then
// told; every wait before the proof bounded by a key-proof deadline.
// Properties: the result is 0 or 1, and nothing reads past a block (the sanitizers watch).
#include <cstddef>
#include <cstdint>

#include "app/held_reports.h"
#include "cscr_accept_harness.h"
#include "fuzz_file.h"
#include "support/platform/monotonic_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxFedStream) return 0;
  static AppGlobals* app = [] {
    auto* made = new AppGlobals;  // no windows, no log: reports go nowhere
    CscrFixedSetup(*made);
    return made;
  }();
  HeldReports held;
  CscrAcceptOptions options = CscrFixedAcceptOptions();
  options.heldUntilKeyProven = &held;
  options.keyProofDeadlineMs = MonotonicClockMs() + 5000;
  options.keyProven = [] { return true; };
  const int result = AcceptRecordedStream(*app, data, size, nullptr, &options);
  FuzzCheck(result == 0 || result == 1);
  held.Tell(*app, 1);  // a caller let go before the proof, told in full
  return 0;
}

// The chatroom client's reading of the server's log-on bytes (banner packet, welcome message, UP
// record) against an arbitrary server: the input is the byte stream that server sends (frame
// headers included). The key is fixed, so a recorded stream (the seed corpus) reaches every check.
// Properties: the count of passed steps is 0 to 3, and nothing reads past a block (the sanitizers
// watch).
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "room_logon_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxFedStream) return 0;
  static AppGlobals* app = [] {
    auto* made = new AppGlobals;  // no windows, no log: reports go nowhere
    RoomFixedSetup(*made);
    return made;
  }();
  const int passed = ReadRecordedLogon(*app, data, size);
  FuzzCheck(passed >= 0 && passed <= 3);
  return 0;
}

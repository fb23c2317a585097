#include "app/screen_name.h"

#include <cstdint>

#include "app/app_globals.h"

void CutScreenName(vqString& name) {
  if (name.Length() <= static_cast<uint32_t>(kMaxScreenNameLength)) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.c_str());
  auto isContinuation = [bytes](uint32_t at) { return (bytes[at] & 0xC0) == 0x80; };
  uint32_t cut = kMaxScreenNameLength;
  // A UTF-8 character has at most three continuation bytes.
  for (int step = 0; step < 3 && isContinuation(cut); ++step) --cut;
  if (isContinuation(cut)) cut = kMaxScreenNameLength;
  name.Delete(cut, name.Length() - cut);
}

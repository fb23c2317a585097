/*
 * Turns a clock value into a broken-down local time and that into text, through C library calls
 * that write to the caller's storage. The locale object made on the first format is the state the
 * calls share.
 */
#include "support/platform/local_time.h"

#include <locale.h>
#include <time.h>

#include <cstring>

namespace {

// The C locale as an object, made once: strftime_l with it ignores setlocale() entirely.
locale_t CLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

int64_t CurrentClock() { return static_cast<int64_t>(::time(nullptr)); }

bool BreakDownLocalTime(int64_t clock, std::tm* out) {
  std::memset(out, 0, sizeof *out);
  time_t value = static_cast<time_t>(clock);
  if (::localtime_r(&value, out) == nullptr) {
    std::memset(out, 0, sizeof *out);
    return false;
  }
  return true;
}

size_t FormatTimeText(char* out, size_t capacity, const char* format, const std::tm* time) {
  out[0] = '\0';
  locale_t locale = CLocale();
  size_t written = locale != static_cast<locale_t>(0)
                       ? ::strftime_l(out, capacity, format, time, locale)
                       : 0;
  // strftime_l leaves the buffer's contents unspecified when it returns 0, so the terminator is
  // written again.
  if (written == 0) out[0] = '\0';
  return written;
}

// The clock and locale-free local-time texts. Month and day names are always English and digits
// plain, whatever the process locale (GTK sets it from the environment), so logs, report lines and
// mail headers read the same on every machine. Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Seconds since 1970 (UTC) now.
int64_t CurrentClock();

// Breaks `clock` down into local time (the TZ rules of the process) in `out`. Returns true; false
// when the value cannot be represented (then `out` is zeroed). Re-entrant: no shared result.
bool BreakDownLocalTime(int64_t clock, std::tm* out);

// strftime of `format` over `time` in the C locale into `out` (capacity bytes, terminator
// included). Returns the characters written; 0 with `out` empty when the text does not fit.
// REQUIRES: capacity >= 1.
size_t FormatTimeText(char* out, size_t capacity, const char* format, const std::tm* time);

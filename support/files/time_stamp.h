// vqTimeStamp: local time with the system's three date and time texts: the long date of
// conversation and log headers, the short stamp of report lines and the Date of a mail.
//
// Month and day names are English whatever the process locale, and the broken-down time is the
// stamp's own copy (never the C library's shared one), so stamps on different threads never mix
// fields. Each form reads the clock again, or takes a given clock value so callers (and tests)
// can fix the time.
//
// Thread safety: one stamp belongs to one thread at a time; different stamps may be used at once.
#pragma once

#include <cstdint>
#include <ctime>

#include "support/text/vq_string.h"

class vqTimeStamp {
 public:
  // An empty text; reads the clock.
  vqTimeStamp();
  ~vqTimeStamp();
  vqTimeStamp(const vqTimeStamp&) = delete;
  vqTimeStamp& operator=(const vqTimeStamp&) = delete;

  // Reads the clock and breaks it down into local time.
  void Refresh();
  // Takes `clock` (seconds since 1970) as the current time instead of reading it.
  void SetClock(int64_t clock);

  // Each Format call below returns the text of the stamp, valid until the next Format call or the
  // stamp's destruction. The form without a clock reads the clock first; the form with one uses
  // the given value. An empty text is returned when the time cannot be represented or memory
  // runs out.

  // "December 09, 2026 10:22:32" with fullMonthName, else "Dec 09, 2026 10:22:32".
  const char* FormatLong(bool fullMonthName);
  const char* FormatLong(bool fullMonthName, int64_t clock);
  // "Dec 09 10:22:32": the stamp of report lines.
  const char* FormatShort();
  const char* FormatShort(int64_t clock);
  // "Wed, 09 Dec 2026 10:22:32 +0100": the date of a mail's Date header (RFC 5322 form, with the
  // numeric zone that mail servers parse).
  const char* FormatMailDate();
  const char* FormatMailDate(int64_t clock);

  // The clock value and local time of the last Refresh, SetClock or Format.
  int64_t Clock() const { return clock_; }
  const std::tm& LocalTime() const { return local_; }

 private:
  const char* Format(const char* format);

  vqString text_;
  int64_t clock_ = 0;
  std::tm local_{};
  bool valid_ = false;
};

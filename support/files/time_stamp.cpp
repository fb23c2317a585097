/*
 * Turns a clock value into local date text in two steps: SetClock breaks the value down and
 * records whether that worked, then Format renders the stored fields into a string the object
 * owns. The forms without a clock run Refresh first and so replace a clock value set earlier,
 * while those with one leave it readable through Clock and LocalTime.
 */
#include "support/files/time_stamp.h"

#include "support/platform/local_time.h"

namespace {

// Room for the longest form: "September 30, 2026 10:22:32" and a zone or a far year with margin.
constexpr size_t kTimeTextSize = 96;

}  // namespace

vqTimeStamp::vqTimeStamp() { Refresh(); }

vqTimeStamp::~vqTimeStamp() = default;

void vqTimeStamp::Refresh() { SetClock(CurrentClock()); }

void vqTimeStamp::SetClock(int64_t clock) {
  clock_ = clock;
  valid_ = BreakDownLocalTime(clock, &local_);
}

const char* vqTimeStamp::Format(const char* format) {
  char text[kTimeTextSize];
  text[0] = '\0';
  // After a failed breakdown nothing is formatted, and callers get the empty text set above.
  if (valid_) FormatTimeText(text, sizeof text, format, &local_);
  text_ << vqClear << text;
  return text_.c_str();
}

const char* vqTimeStamp::FormatLong(bool fullMonthName) {
  Refresh();
  return Format(fullMonthName ? "%B %d, %Y %H:%M:%S" : "%b %d, %Y %H:%M:%S");
}

const char* vqTimeStamp::FormatLong(bool fullMonthName, int64_t clock) {
  SetClock(clock);
  return Format(fullMonthName ? "%B %d, %Y %H:%M:%S" : "%b %d, %Y %H:%M:%S");
}

const char* vqTimeStamp::FormatShort() {
  Refresh();
  return Format("%b %d %H:%M:%S");
}

const char* vqTimeStamp::FormatShort(int64_t clock) {
  SetClock(clock);
  return Format("%b %d %H:%M:%S");
}

const char* vqTimeStamp::FormatMailDate() {
  Refresh();
  return Format("%a, %d %b %Y %H:%M:%S %z");
}

const char* vqTimeStamp::FormatMailDate(int64_t clock) {
  SetClock(clock);
  return Format("%a, %d %b %Y %H:%M:%S %z");
}

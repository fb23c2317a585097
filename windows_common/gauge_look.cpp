#include "windows_common/gauge_look.h"

#include <wx/gauge.h>

void ApplyGaugeLook([[maybe_unused]] wxGauge* gauge) {
#if defined(__WXMSW__)
  // The native control draws these as its track and its bar.
  gauge->SetBackgroundColour(*wxBLUE);
  gauge->SetForegroundColour(*wxGREEN);
#endif
}

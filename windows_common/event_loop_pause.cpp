#include "windows_common/event_loop_pause.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <algorithm>

#include "support/platform/monotonic_clock.h"

void PauseTurningEventLoop(int64_t ms) {
  const int64_t until = MonotonicClockMs() + ms;
  for (;;) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
      // User input stays queued: the toolkit hands it on once the pause is over.
      loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
    } else if (wxTheApp != nullptr) {
      wxTheApp->ProcessPendingEvents();
    }
    const int64_t left = until - MonotonicClockMs();
    if (left <= 0) return;
    wxMilliSleep(static_cast<unsigned long>(std::min(left, kEventLoopSliceMs)));
  }
}

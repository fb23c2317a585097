/*
 * Sets a path's times and gives the access answer, which DownloadOneFile needs to be 1.
 */
#include "app/app_globals.h"
#include "sessions/transfer/transfer_steps.h"
#include "support/platform/file_times.h"

int RestoreFileTimes(const char* path, int64_t time) {
  // A 0 from SetPathTimes becomes 1 here; any other result becomes 0.
  return SetPathTimes(path, time, time) == 0 ? 1 : 0;
}

int CheckUserFileAccess(AppGlobals&, int, const PeerSession&, const vqString&) { return 1; }

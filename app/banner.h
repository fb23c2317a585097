// The warning banner: the text a host sends every accepted partner as the welcome of a session.
// It lives in AppGlobals::bannerText (shared: read and replaced under textLock) and on disk in the
// file AppGlobals::bannerPath ("warning.txt" in the configuration folder).
//
// A banner read from the file is framed: it starts with "\n", each line of the file follows with
// "\n", and one more "\n" closes it. Writing drops that frame again, so a loaded banner written
// back reads back equal.
#pragma once

#include <cstddef>

#include "support/text/vq_string.h"

class AppGlobals;

// Longest banner read from the file, the closing "\n" included.
inline constexpr unsigned kBannerLimit = 1497;
// Room for one piece of a file line: longer lines arrive as several lines of at most 254
// characters.
inline constexpr size_t kBannerLineBuffer = 255;

// Reads app.bannerPath (ReadBannerFile with kBannerLimit) and stores the result, file text or
// default, in app.bannerText under textLock. Returns ReadBannerFile's result. `lockFlag` goes to
// the reports: 1 on a worker (the chat server), 0 on the GUI thread. Any thread.
int LoadBanner(AppGlobals& app, int lockFlag);

// Puts the default banner into `target`, then reads the file `path` into it. Returns 1 when
// `target` holds the file's text, framed as above and cut to `limit` characters (reporting
// "Warning banner size limit exceeded" once when cut); 0 when it holds the default: silently when
// nothing exists at `path`, with the report "Banner file error " + path / "A default warning banner
// will be sent" when it cannot be opened (a folder, FIFO or device is refused, never waited on),
// or "Error reading banner file " + path / the same second line when a read fails. Reports go
// through `app` with `lockFlag`. REQUIRES: limit >= 1 (below that it counts as 1). Any thread;
// `target` is the caller's.
int ReadBannerFile(AppGlobals& app, int lockFlag, const vqString& path, vqString& target,
                   unsigned limit);

// Replaces the text of `target` by the default banner (eight lines, each ending in "\n").
void BuildDefaultBanner(vqString& target);

// Writes app.bannerText to app.bannerPath, without its frame (one leading and one trailing "\n",
// when it has both), through a replacement file: written, synced, then renamed over the old one.
// Returns 1 on success. 0 on failure, after the report "Banner file error " + path and "Cannot
// open file for writing" (no replacement file could be made) or "Cannot write to file" (write,
// sync, close or rename failed); the old file is left whole, and "Cannot delete bad banner file "
// + the replacement file's name is reported should that file stay behind. REQUIRES: GUI thread
// (reports with lock flag 0).
int WriteBanner(AppGlobals& app);

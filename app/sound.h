// Playing the activity sound (a session starts, a message or a file arrives).
#pragma once

#include "support/text/vq_string.h"

class AppGlobals;

// The report of the first call that finds no sound player.
inline constexpr const char* kNoSoundPlayerText =
    "Cannot play sound: no paplay, pw-play or aplay found";

// Plays the sound file `path` and returns when it has finished. Surrounding pairs of double quotes
// are taken off first (a configured value may arrive quoted, even twice). Plays nothing when the
// file is not a regular file, while another sound plays anywhere in the process (that call
// returns at once), or when no player is found on PATH; the first call of `app` that finds none
// reports kNoSoundPlayerText. Otherwise runs the first of "paplay FILE", "pw-play FILE",
// "aplay -q FILE" found on PATH and waits at most app.waits.soundBoundMs; then the player is
// stopped (SIGTERM, and SIGKILL after app.waits.soundStopGraceMs) and reaped. The wait is a
// cancellation point: a cancelled worker stops the player and returns at once. What the player
// reports is ignored. Callers test app.enableAudio first. Any thread (the workers that report the
// events).
void PlayWaveFile(AppGlobals& app, const vqString& path);

// `path` without its surrounding pairs of double quotes.
vqString StripSurroundingQuotes(const vqString& path);

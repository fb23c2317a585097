// Saving the conversation to a text file (Save Session, Save Session As).
#pragma once

#include <cstddef>

#include "support/text/vq_string.h"

// True while Save Session must first ask for a file: the two save names differ (case matters).
// Both save commands set both to the chosen path, after which the same file is written again
// without asking.
bool NeedsSaveDialog(const vqString& saveFileName, const vqString& saveFilePath);

// Writes text[0..length) as the whole content of `path`. The bytes go to a new file beside it,
// which is synced and renamed over the old one, so a failure at any step (a full disk) leaves the
// old file as it was and no temporary file. A new file is 0600; a replaced one keeps its
// permission bits (a link is followed and stays a link). True on success. Any thread.
bool WriteSessionFile(const char* path, const char* text, size_t length);

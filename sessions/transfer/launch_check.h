// Whether a received file may be opened for the user without asking. The guard lets through only
// what is known to be safe, never the other way round: a file is opened only when its name says
// document, image, sound or film, and its first bytes do not say program or launcher.
#pragma once

#include <cstddef>

#include "support/text/vq_string.h"

// The bytes at the start of a received file that are looked at for a program's or launcher's
// signature.
inline constexpr size_t kLaunchSniffBytes = 4096;

// True when the received file at `path` may be opened: its base name, without trailing blanks and
// dots, ends in a suffix of the short list in launch_check.cpp (any case), and its first
// kLaunchSniffBytes bytes neither start as an ELF, Mach-O or MZ (Windows, DOS) program or a "#!"
// script, nor hold a desktop entry ("[Desktop Entry]") anywhere. False for everything else, also
// for a file that cannot be read. Any thread.
bool MayOpenReceivedFile(const vqString& path);

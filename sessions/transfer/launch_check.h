// Whether a received file may be opened for the user without asking, and as what. The guard lets
// through only what is known to be safe, never the other way round: a file is opened only when
// the desktop types it as a PDF or text document, image, sound or film that runs nothing when
// shown, by its name and by its bytes alike, and its first bytes do not say program or launcher.
// The type that is checked is the type it is opened as: the desktop's application for that type
// gets the file, and nothing types it a second time.
#pragma once

#include <cstddef>

#include "support/text/vq_string.h"

// The bytes at the start of a received file that are looked at: for a program's or launcher's
// signature, and for the file's content type.
inline constexpr size_t kLaunchSniffBytes = 4096;

// True when the received file at `path` may be opened, with `*contentType` (may be null) the
// content type to open it as. All of these must hold:
// - its base name ends in neither a dot nor a blank, and has a suffix (a dot that does not lead
//   it); the desktop knows a type for that name;
// - its first kLaunchSniffBytes bytes neither start as an ELF, Mach-O or MZ (Windows, DOS) program
//   or a "#!" script, nor hold a desktop entry ("[Desktop Entry]") anywhere;
// - the type the desktop gives it by its name and those bytes is on the short list of PDF and
//   text documents, images, sounds and films in launch_check.cpp (no web page, drawing, markup,
//   script, office document or CSV table);
// - that type is the type of the bytes alone or a kind of it (a page in a ".pdf" is refused);
//   an empty file has no bytes to disagree.
// False for everything else, also for a file that cannot be read. Any thread.
bool MayOpenReceivedFile(const vqString& path, vqString* contentType = nullptr);

// The file header text that opens every file of a transfer, and the names a received file may
// take. Pure functions over texts; any thread.
//
// Header: "<<NAME>>" name "<<SIZE>>" size "<<TS>>" time "<<OPTION>>" option, with no separators
// (see FORMAT.md). We send the base name of our file, its size and last-write time in decimal
// and the option "Default".
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text/vq_string.h"

// The header text for a file called `baseName` of `size` bytes last written at `writeTime`
// (seconds since 1970; 0 when unknown).
vqString BuildFileHeader(const vqString& baseName, int64_t size, int64_t writeTime);

// What a received header text holds.
enum class FileHeaderKind {
  kFile,        // a file header: the fields are filled
  kListMarker,  // exactly one of the two list markers: no file follows
  kNoName,      // no "<<NAME>>" tag: a text the sender put in place of a header (its refusal)
};

// The fields of a header as the peer sent them: each runs from its tag to the next tag (any of
// the four) or to the end; a missing tag leaves its field empty.
struct FileHeaderFields {
  std::string_view name;
  std::string_view size;
  std::string_view time;
  std::string_view option;
};

// Splits `text`; the fields point into it. On anything but kFile the fields are empty.
FileHeaderKind SplitFileHeader(std::string_view text, FileHeaderFields* fields);

// A size must be a non-negative decimal that fits in 63 bits, digits only. True with `*size`;
// false (and `*size` 0) otherwise, also for an empty text.
bool ParseFileSize(std::string_view text, uint64_t* size);

// The bytes of a header field (or of a part of one) as a string; empty when memory runs out.
vqString StringOfView(std::string_view text);

// The latest time stamp a received file may be given: the last second of the year 9999.
inline constexpr int64_t kLatestFileTime = 253402300799;

// A time stamp: a decimal with an optional '-', in seconds since 1970. 0 means unknown (the file
// keeps the time it was written here), also for anything else: an empty text, a value at or
// below 0, or past kLatestFileTime.
int64_t ParseFileTime(std::string_view text);

// True when the option text asks for an existing copy to be replaced.
bool AsksOverwrite(std::string_view option);

// What a received name holds in place of each character that draws as nothing or turns the
// direction of the text (see ReceivedBaseName).
inline constexpr char kHiddenCharacterStandIn = '_';

// The base name a received file is saved under: a drive prefix ("C:") is dropped and everything
// up to the last '/' or '\' (both separate). Refused (false, `*base` empty): an empty result, "."
// or "..", a control byte (below 0x20, or 0x7F) anywhere in it, or more than
// kMaxReceivedNameLength bytes. Each character that the name's shown form has as '?' (a C1
// control, a Default_Ignorable or Bidi_Control code point, an annotation mark, a line or
// paragraph separator) is kHiddenCharacterStandIn in `*base`; every other byte stays.
bool ReceivedBaseName(std::string_view name, vqString* base);

// `base` itself for 0, else the number put before the extension: report.pdf, 2 -> report2.pdf
// (a name without a dot, or whose only dot leads it, gets the number at its end).
vqString NumberedName(const vqString& base, unsigned number);

// What follows the last '/' of a local path (the whole path when it has none).
vqString LocalBaseName(const vqString& path);

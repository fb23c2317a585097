// The plain steps of the Send A File dialog: reading the file field into full paths, and the
// checks each file passes before it is queued for sending.
//
// Thread safety: any thread; nothing here keeps state.
#pragma once

#include <vector>

#include "support/text/vq_string.h"

inline constexpr const char* kBadCsvListText = "Bad CSV list entered in send a file dialog\n";
inline constexpr const char* kBadFileListText = "Bad file list in send a file dialog\n";

// The entries of the field, or the refusal that replaces them.
struct UploadEntries {
  std::vector<vqString> paths;
  const char* refusal = nullptr;  // kBadCsvListText or kBadFileListText; null: paths hold >= 1
};

// Removes quotes, commas and white space from both ends (repeated until none is left, so a
// quoted name after ", " comes out whole), then every CR and LF anywhere.
void TrimUploadEntry(vqString& entry);

// Makes `entry` a full path: a leading "~/" becomes `home` + "/" (when `home` is not empty); an
// entry that then does not begin with "/" is put under `folder` + "/". The working folder never
// decides which file is meant.
void CompleteUploadEntry(vqString& entry, const vqString& folder, const vqString& home);

// Reads the field's text. The folder for names without one is `uploadDir`, or `baseFolder`
// when `uploadDir` is empty. A text without a comma is one entry; otherwise the text is cut at
// every comma: more than 255 entries, or an entry longer than 254 bytes, refuse with
// kBadCsvListText; entries empty after trimming are skipped. No entry left: kBadFileListText.
UploadEntries ParseUploadEntries(const vqString& text, const vqString& uploadDir,
                                 const vqString& baseFolder, const vqString& home);

// Why a file cannot be sent: the box's message and its second part (the first is the path).
struct UploadFileRefusal {
  const char* message = nullptr;  // null: the file may be sent
  const char* second = nullptr;
  bool Refuses() const { return message != nullptr; }
};

// The checks in order: the file exists; it is readable when its rights can be read; its length
// can be read (only regular files have one) and is above 0; it opens read-only and closes again.
UploadFileRefusal CheckUploadFile(const vqString& path);

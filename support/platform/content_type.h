// Content types (MIME types such as "application/pdf") as the desktop gives them: the shared MIME
// database, through the desktop's own typing call, so that a file is typed here exactly as the
// desktop's openers and file manager type it. Any thread.
#pragma once

#include <cstddef>
#include <string>

// The desktop's content type of a file called `name` (a base name; null: typed by its bytes
// alone) whose first bytes are data[0..size) (null: typed by its name alone). The desktop's
// unknown type ("application/octet-stream") when neither tells.
std::string GuessContentType(const char* name, const void* data, size_t size);

// True when `type` says nothing about the file (the desktop's unknown type).
bool IsUnknownContentType(const char* type);

// True when `type` is `kind` itself (or one of its aliases).
bool SameContentType(const char* type, const char* kind);

// True when `type` is `kind` or a kind of it: "text/csv" is a kind of "text/plain", every type a
// kind of the unknown type.
bool ContentTypeIsA(const char* type, const char* kind);

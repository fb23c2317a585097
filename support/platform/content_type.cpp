/*
 * Wraps GIO's content type calls for callers that use C++ strings and bool.
 */
#include "support/platform/content_type.h"

#include <gio/gio.h>

std::string GuessContentType(const char* name, const void* data, size_t size) {
  // With null data the size is forced to 0, whatever the caller passed.
  gchar* guessed = g_content_type_guess(name, static_cast<const guchar*>(data),
                                        data == nullptr ? 0 : size, nullptr);
  // Copied first, since the guessed string is ours to free.
  std::string type = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  return type;
}

bool IsUnknownContentType(const char* type) { return g_content_type_is_unknown(type); }

bool SameContentType(const char* type, const char* kind) {
  return g_content_type_equals(type, kind);
}

bool ContentTypeIsA(const char* type, const char* kind) { return g_content_type_is_a(type, kind); }

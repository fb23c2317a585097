/*
 * Compares names under one process-wide switch, read again on each call. The switch also changes
 * the order, so names sorted under one setting cannot be searched under the other.
 */
#include "support/files/name_compare.h"

#include <cstring>

#include "support/text/text_helpers.h"

std::atomic<int> vqCaseSensitiveNames{1};

namespace {

// strcmp must not receive null.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool CaseSensitive() { return vqCaseSensitiveNames.load(std::memory_order_relaxed) != 0; }

}  // namespace

int CompareFileNamesNoCase(const char* a, const char* b) { return CompareNoCase(a, b); }

bool NameEqual(const char* a, const char* b) {
  if (CaseSensitive()) return std::strcmp(OrEmpty(a), OrEmpty(b)) == 0;
  return CompareFileNamesNoCase(a, b) == 0;
}

bool NameGreater(const char* a, const char* b) {
  // strcmp orders by unsigned char.
  if (CaseSensitive()) return std::strcmp(OrEmpty(a), OrEmpty(b)) > 0;
  // Here "Bob" orders after "alice"; case-sensitively it orders before.
  return CompareFileNamesNoCase(a, b) > 0;
}

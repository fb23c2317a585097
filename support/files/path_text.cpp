/*
 * Helpers that read or change a C path string in place, each accepting null.
 */
#include "support/files/file_utils.h"

bool IsUncPath(const char* path) {
  return path != nullptr && path[0] == '\\' && path[1] == '\\';
}

int GetDriveLetter(const char* path, char* letter) {
  if (letter != nullptr) *letter = 0;
  // The terminator is tested first, so path[1] is never read past an empty string.
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return 0;
  if (letter != nullptr) *letter = path[0];
  return 1;
}

void ToBackslashes(char* path) {
  if (path == nullptr) return;
  for (char* p = path; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
}

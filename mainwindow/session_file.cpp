#include "mainwindow/session_file.h"

#include <cstdint>
#include <string>

#include "support/files/profile_file.h"
#include "support/platform/replace_file.h"
#include "support/platform/sys_file.h"

bool NeedsSaveDialog(const vqString& saveFileName, const vqString& saveFilePath) {
  return saveFileName.Compare(saveFilePath, 1) != 0;
}

bool WriteSessionFile(const char* path, const char* text, size_t length) {
  if (path == nullptr || path[0] == '\0' || (text == nullptr && length > 0)) return false;
  if (length > UINT32_MAX) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // An existing file is replaced keeping its permission bits.
  if (SysFileExists(path)) return ReplaceSettingsFile(path, bytes, static_cast<uint32_t>(length));

  std::string temporary(std::string(path).size() + kReplacementNameExtra, '\0');
  SysFileCell* cell = CreateReplacementFile(path, temporary.data(), temporary.size());
  if (cell == nullptr) return false;
  bool done = (length == 0 || SysFileWrite(cell, text, length) == length) &&
              SysFileFlush(cell) == 0;
  done = SysFileClose(cell) == 0 && done;
  // A file that appeared meanwhile under the name is not replaced by this path's bytes blindly:
  // the commit then fails and the caller reports it.
  if (done) done = CommitReplacementFile(temporary.c_str(), path, false);
  if (!done) DiscardReplacementFile(temporary.c_str());
  return done;
}

#include "support/files/profile_file.h"

#include <cstring>
#include <string>
#include <utility>

#include "support/files/disk_file.h"
#include "support/platform/path_status.h"
#include "support/platform/replace_file.h"
#include "support/platform/sys_file.h"

bool ReadSettingsFile(const char* path, uint32_t maxBytes, vqByteBuffer* contents) {
  if (path == nullptr || contents == nullptr) return false;
  vqDiskFile file;
  if (file.Open(path, kDiskFileRead) != vqDiskFileError::kNone) return false;
  // The length comes from the file, which may have been edited by anyone: check it before
  // allocating.
  if (file.Size() > maxBytes) return false;
  vqByteBuffer bytes;
  uint32_t size = static_cast<uint32_t>(file.Size());
  if (bytes.Allocate(size) == nullptr) return false;
  vqDiskFileError read = file.Read(bytes.Data(), size);
  if (read == vqDiskFileError::kEndOfFile) {
    // Shortened since it was opened: take what is there.
    if (!bytes.Resize(static_cast<uint32_t>(file.BytesRead()), true)) return false;
  } else if (read != vqDiskFileError::kNone) {
    return false;
  }
  *contents = std::move(bytes);
  return true;
}

namespace {

// The real file `path` names (a link followed) and its permission bits; false when there is none.
bool RealSettingsFile(const char* path, std::string* target, unsigned* permissions) {
  target->assign(kRealPathSize, '\0');
  if (!ResolveRegularFile(path, target->data(), target->size(), permissions)) return false;
  target->resize(std::strlen(target->c_str()));
  return true;
}

}  // namespace

bool ReplaceSettingsFile(const char* path, const uint8_t* data, uint32_t length) {
  if (path == nullptr || (data == nullptr && length > 0)) return false;
  // Replace the file a link points to, not the link: the user put the link there on purpose.
  std::string target;
  unsigned permissions = 0;
  if (!RealSettingsFile(path, &target, &permissions)) return false;
  std::string temporary(target.size() + kReplacementNameExtra, '\0');
  SysFileCell* cell =
      CreateReplacementFile(target.c_str(), temporary.data(), temporary.size(), permissions);
  if (cell == nullptr) return false;
  // Written, synced and closed before the rename, so the name never points at a partial file.
  bool done = (length == 0 || SysFileWrite(cell, data, length) == length) &&
              SysFileFlush(cell) == 0;
  done = SysFileClose(cell) == 0 && done;
  if (done) done = CommitReplacementFile(temporary.c_str(), target.c_str());
  if (!done) DiscardReplacementFile(temporary.c_str());
  return done;
}

void RemoveSettingsFileLeftovers(const char* path) {
  std::string target;
  unsigned permissions = 0;
  if (path != nullptr && RealSettingsFile(path, &target, &permissions)) {
    RemoveReplacementLeftovers(target.c_str());
  }
}

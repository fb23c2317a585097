#include "support/files/profile_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "support/files/disk_file.h"
#include "support/platform/path_change.h"
#include "support/platform/random_bytes.h"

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

// A name beside `target` that nothing uses yet: target + ".tmp-" + 16 random hex digits.
bool TemporaryName(const std::filesystem::path& target, std::string* name) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char random[8];
    if (!RandomBytes(random, sizeof random)) return false;
    std::string candidate = target.string() + ".tmp-";
    for (unsigned char byte : random) {
      candidate += kHex[byte >> 4];
      candidate += kHex[byte & 15];
    }
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      *name = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool WriteAndSync(const char* name, const uint8_t* data, uint32_t length) {
  vqDiskFile file;
  if (file.Create(name) != vqDiskFileError::kNone) return false;
  if (length > 0 && file.Write(data, length) != vqDiskFileError::kNone) return false;
  if (file.Flush() != vqDiskFileError::kNone) return false;
  return file.Close() == vqDiskFileError::kNone;
}

}  // namespace

bool ReplaceSettingsFile(const char* path, const uint8_t* data, uint32_t length) {
  if (path == nullptr || (data == nullptr && length > 0)) return false;
  std::error_code error;
  // Replace the file a link points to, not the link: the user put the link there on purpose.
  std::filesystem::path target = std::filesystem::canonical(path, error);
  if (error) return false;
  std::filesystem::file_status status = std::filesystem::status(target, error);
  if (error || status.type() != std::filesystem::file_type::regular) return false;

  std::string temporary;
  if (!TemporaryName(target, &temporary)) return false;
  // Written, synced and closed before the rename, so the name never points at a partial file;
  // the temporary file starts at 0600 and only then gets the old file's permission bits.
  bool done = WriteAndSync(temporary.c_str(), data, length);
  if (done) {
    std::filesystem::permissions(temporary, status.permissions(),
                                 std::filesystem::perm_options::replace, error);
    done = !error;
  }
  if (done) done = std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!done) RemoveFileEntry(temporary.c_str());
  return done;
}

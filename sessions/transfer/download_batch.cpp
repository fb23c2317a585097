/*
 * Carries received files from a temporary name to their final one. ReceivedFile creates, fills and
 * closes one temporary file and removes it on destruction; AddReceived moves the temporary name
 * into a batch entry, and with it the duty to remove the file. Commit then renames or discards
 * what the entries hold. An entry's two names tell its state: a temporary name means still
 * pending, a saved path means in place, and neither means lost or discarded.
 */
#include "sessions/transfer/download_batch.h"

#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/transfer/file_header.h"
#include "sessions/transfer/transfer_steps.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/platform/replace_file.h"

namespace {

vqString PathIn(const vqString& folder, const vqString& name) {
  vqString path(folder);
  path << kPathSeparatorText << name;
  return path;
}

}  // namespace

ReceivedFile::~ReceivedFile() {
  // Closed before the removal, for the exits that never reached Finish.
  if (file_.IsReady()) (void)file_.Close();
  DiscardReplacementFile(tempName_.c_str());
}

bool ReceivedFile::Create(const vqString& folder, const vqString& baseName) {
  // The suffix must fit in a name of the file system's length.
  constexpr uint32_t kRoom = kMaxReceivedNameLength - (kReplacementNameExtra - 1);
  const uint32_t kept = baseName.Length() < kRoom ? baseName.Length() : kRoom;
  vqString shortName;
  // A name lost to a lack of memory would make the folder itself the target.
  if (shortName.Assign(baseName.c_str(), kept) == 0) return false;
  const vqString target = PathIn(folder, shortName);
  std::vector<char> name(target.Length() + kReplacementNameExtra, '\0');
  SysFileCell* cell = CreateReplacementFile(target.c_str(), name.data(), name.size());
  if (cell == nullptr) return false;
  // Set before Attach, so that the destructor knows which file to remove if Attach fails.
  tempName_ = name.data();
  if (file_.Attach(cell, kDiskFileWrite) != vqDiskFileError::kNone) {
    (void)file_.Close();
    return false;  // the destructor removes the file
  }
  return true;
}

bool ReceivedFile::Finish(AppGlobals& app, int lockFlag, int64_t writeTime,
                          const vqString& finalPath) {
  // Flush and Close are separate statements so that the file is closed even when the flush failed.
  const bool flushed = file_.Flush() == vqDiskFileError::kNone;
  const bool closed = file_.Close() == vqDiskFileError::kNone;
  if (!flushed || !closed) return false;
  // Done after the close, since a later write would move the modification time again.
  if (writeTime != 0 && RestoreFileTimes(tempName_.c_str(), writeTime) != 1) {
    Report(app, lockFlag, "Error resetting file timestamp", PrintableName(finalPath).c_str());
  }
  return true;
}

DownloadBatch::~DownloadBatch() { Discard(); }

void DownloadBatch::AddReceived(ReceivedFile& file, const vqString& folder,
                                const vqString& baseName) {
  Entry entry;
  entry.tempName = std::move(file.tempName_);  // the file no longer removes it
  entry.folder = folder;
  entry.baseName = baseName;
  entries_.push_back(std::move(entry));
}

void DownloadBatch::AddCurrent(const vqString& path) {
  Entry entry;
  entry.savedPath = path;
  entries_.push_back(std::move(entry));
}

bool DownloadBatch::Commit(AppGlobals& app, int lockFlag, const PeerSession& peer) {
  // Set before any file is tried, so UnsavedPaths can list failures even if nothing could be
  // saved.
  committed_ = true;
  bool all = true;
  for (Entry& entry : entries_) {
    if (!entry.tempName.IsEmpty()) {
      // Numbers 0 to 9999 give at most 10000 tries. Any failed commit moves on to the next number,
      // not just a name that is taken.
      for (unsigned number = 0; number <= kMaxNumberedNames; ++number) {
        const vqString path = PathIn(entry.folder, NumberedName(entry.baseName, number));
        if (CommitReplacementFile(entry.tempName.c_str(), path.c_str(), false)) {
          entry.savedPath = path;
          entry.tempName.Reset();
          break;
        }
      }
    }
    // A temporary name still set here means that every try failed.
    if (!entry.tempName.IsEmpty()) {
      ReportPeer(app, lockFlag, &peer, "Error saving received file",
                 PrintableName(PathIn(entry.folder, entry.baseName)).c_str());
      DiscardReplacementFile(entry.tempName.c_str());
      entry.tempName.Reset();
      all = false;
    } else if (!entry.savedPath.IsEmpty()) {
      ReportPeer(app, lockFlag, &peer, "File download successful");
    }
  }
  if (!entries_.empty()) app.SetShared(app.lastReceivedFile, entries_.back().savedPath);
  return all;
}

void DownloadBatch::Discard() {
  for (Entry& entry : entries_) {
    // After a Commit the temporary names are all empty, so the destructor's call leaves the saved
    // files alone. The entries themselves stay, and FileCount does not change.
    DiscardReplacementFile(entry.tempName.c_str());
    entry.tempName.Reset();
  }
}

std::vector<vqString> DownloadBatch::SavedPaths() const {
  std::vector<vqString> paths;
  for (const Entry& entry : entries_) paths.push_back(entry.savedPath);
  return paths;
}

std::vector<vqString> DownloadBatch::UnsavedPaths() const {
  std::vector<vqString> paths;
  // Before Commit, received entries have no saved path yet and would wrongly be listed as
  // failures.
  if (!committed_) return paths;
  for (const Entry& entry : entries_) {
    if (entry.savedPath.IsEmpty()) paths.push_back(PathIn(entry.folder, entry.baseName));
  }
  return paths;
}

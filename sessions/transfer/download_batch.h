// The files of one download, kept back until the transfer has proved whole.
//
// Every file's data is written to a temporary file beside its final name (ReceivedFile). A file
// whose data arrived whole joins the download's DownloadBatch; only once the closing block's MAC
// has been checked does the batch save its files under their names, never over an existing file.
// Whatever is not saved by then (a failure, a cut connection, a cancelled transfer) is removed
// when the batch or the ReceivedFile goes, so a failed transfer leaves nothing that looks
// complete, and an existing file is never truncated, replaced or removed.
//
// Thread safety: both belong to the transfer thread that runs the download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/files/disk_file.h"
#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;

// How many numbered names (report1.pdf, report2.pdf ...) are tried when a name is taken.
inline constexpr unsigned kMaxNumberedNames = 9999;

// A temporary file being received: mode 0600, named after the final name with ".~quorin-" and
// six random characters (a replacement file), in the same folder.
class ReceivedFile {
 public:
  ReceivedFile() = default;
  // Removes the temporary file unless it was handed to a batch.
  ~ReceivedFile();
  ReceivedFile(const ReceivedFile&) = delete;
  ReceivedFile& operator=(const ReceivedFile&) = delete;

  // Creates the temporary file for `baseName` in `folder` and opens it for writing. False when
  // the system refuses (nothing is left behind). A base name too long to take the suffix gives
  // its first bytes to the temporary name.
  bool Create(const vqString& folder, const vqString& baseName);
  vqDiskFile& File() { return file_; }
  // Writes the data to the disk and closes the file; then, for a `writeTime` other than 0, sets
  // its times to it (a failed time is reported as "Error resetting file timestamp" and the final
  // path, and is no failure). False when the data could not be written back.
  bool Finish(AppGlobals& app, int lockFlag, int64_t writeTime, const vqString& finalPath);
  const vqString& TempName() const { return tempName_; }

 private:
  friend class DownloadBatch;
  vqDiskFile file_;
  vqString tempName_;
};

class DownloadBatch {
 public:
  DownloadBatch() = default;
  // Discard().
  ~DownloadBatch();
  DownloadBatch(const DownloadBatch&) = delete;
  DownloadBatch& operator=(const DownloadBatch&) = delete;

  // Takes over `file` (finished) to be saved as `baseName` in `folder`.
  void AddReceived(ReceivedFile& file, const vqString& folder, const vqString& baseName);
  // A file the sender did not send because `path` is already current here.
  void AddCurrent(const vqString& path);
  // Files of this download so far, of both kinds.
  size_t FileCount() const { return entries_.size(); }

  // Saves every received file under its name or, when that is taken, the first free numbered
  // name (never replacing anything), in arrival order; AppGlobals::lastReceivedFile becomes the
  // last file's path. Each file in place (saved, or a current copy) is reported with the peer as
  // "File download successful"; one that cannot be saved as "Error saving received file" and its
  // name, and is removed. Returns true when every file is in place.
  bool Commit(AppGlobals& app, int lockFlag, const PeerSession& peer);
  // Removes every temporary file not saved. Nothing is saved afterwards.
  void Discard();
  // The path of each file after Commit, in arrival order (empty for one that was not saved).
  std::vector<vqString> SavedPaths() const;
  // True once Commit ran (the transfer was proved), whether or not every file could be saved.
  bool Committed() const { return committed_; }
  // After Commit: the path each file that could not be saved was meant for, in arrival order.
  std::vector<vqString> UnsavedPaths() const;

 private:
  struct Entry {
    vqString tempName;  // empty: nothing to save (a current copy, or already saved)
    vqString folder;
    vqString baseName;
    vqString savedPath;
  };
  std::vector<Entry> entries_;
  bool committed_ = false;
};

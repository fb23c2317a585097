// The receiver's side of one file: the header's checks and the reply, then the data into a
// temporary file that joins the download's batch.
#include <string_view>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/transfer/download_chunks.h"
#include "sessions/transfer/file_header.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "support/files/file_utils.h"
#include "support/platform/path_status.h"

namespace {

// Reports why the file is not taken (`shownName` through PrintableName) and answers with
// `reply`. Returns 0, the sides in step; -1 when the reply did not go out.
int RefuseDownload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const vqString& shownName, const char* reason, const char* reply,
                   const char* detail = nullptr) {
  ReportPeer(app, lockFlag, &peer,
             Joined("Error downloading ", PrintableName(shownName).c_str()).c_str(), reason,
             detail);
  return SendSppftText(app, lockFlag, socket, peer, vqString(reply), "download") == -1 ? -1 : 0;
}

vqString DownloadsFolderOf(AppGlobals& app) {
  vqString folder = app.CopyShared(app.downloadsFolder);
  while (folder.Length() > 1 && folder.c_str()[folder.Length() - 1] == '/') {
    folder.Delete(folder.Length() - 1, 1);
  }
  return folder;
}

// True when the file at `path` holds `size` bytes last written at `writeTime` (known).
bool IsCurrentCopy(const vqString& path, uint64_t size, int64_t writeTime) {
  vqPathStatus status;
  return writeTime != 0 && QueryPathStatus(path.c_str(), &status) == kPathFound &&
         status.kind == kPathRegular && static_cast<uint64_t>(status.size) == size &&
         status.writeTime == writeTime;
}

}  // namespace

int DownloadOneFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const vqString& header, vqString* path, uint64_t* bytes,
                    DownloadBatch& batch) {
  *bytes = 0;
  path->Reset();
  FileHeaderFields fields;
  switch (SplitFileHeader(std::string_view(header.c_str(), header.Length()), &fields)) {
    case FileHeaderKind::kListMarker:
      *path = header;
      return 1;
    case FileHeaderKind::kNoName:
      // The sender refused its file in the header's place and waits for no reply.
      ReportPeer(app, lockFlag, &peer, "File not sent by the remote host",
                 PrintableName(header).c_str());
      return 0;
    case FileHeaderKind::kFile:
      break;
  }
  const vqString folder = DownloadsFolderOf(app);
  const vqString sentName = StringOfView(fields.name);
  vqString baseName;
  if (!ReceivedBaseName(fields.name, &baseName)) {
    return RefuseDownload(app, lockFlag, socket, peer, sentName, "Bad file name", kSppftBadName);
  }
  *path = folder;
  *path << kPathSeparatorText << baseName;
  uint64_t size = 0;
  if (!ParseFileSize(fields.size, &size)) {
    return RefuseDownload(app, lockFlag, socket, peer, *path, kSppftSizeError, kSppftSizeError);
  }
  const int64_t writeTime = ParseFileTime(fields.time);
  AddSppftFile(app, lockFlag, path, size);

  int64_t freeBytes = 0, totalBytes = 0, usedBytes = 0;
  if (GetDiskSpace(folder.c_str(), &freeBytes, &totalBytes, &usedBytes) == 0 &&
      size > static_cast<uint64_t>(freeBytes)) {
    return RefuseDownload(app, lockFlag, socket, peer, *path, kSppftNoSpace, kSppftNoSpace);
  }
  if (CheckUserFileAccess(app, lockFlag, peer, *path) != 1) {
    return RefuseDownload(app, lockFlag, socket, peer, *path, "User access to file not allowed",
                          kSppftAccessNotAllowed);
  }
  vqPathStatus existing;
  if (QueryPathStatus(path->c_str(), &existing) != kPathMissing) {
    if (existing.kind == kPathFolder) {
      return RefuseDownload(app, lockFlag, socket, peer, *path, "User specified a DIR name",
                            kSppftBadName);
    }
    char exists = 0, canWrite = 0, canRead = 0;
    if (GetFileAccess(path->c_str(), &exists, &canWrite, &canRead) != 0 || !canWrite) {
      return RefuseDownload(app, lockFlag, socket, peer, *path, "File system access violation",
                            kSppftAccessViolation);
    }
    if (!AsksOverwrite(fields.option) && IsCurrentCopy(*path, size, writeTime)) {
      ReportPeer(app, lockFlag, &peer,
                 Joined("File up2date ", PrintableName(*path).c_str()).c_str(),
                 "Using cached copy");
      const int replied =
          SendSppftText(app, lockFlag, socket, peer, vqString(kSppftUpToDate), "download");
      if (replied != 1) return replied;
      batch.AddCurrent(*path);
      return 1;
    }
    // Otherwise the file is saved beside it under a numbered name: the copy here is kept.
  }
  if (!IsDirectory(folder.c_str())) {
    return RefuseDownload(app, lockFlag, socket, peer, *path, "Bad download DIR", kSppftBadFolder,
                          folder.c_str());
  }
  ReceivedFile received;
  if (!received.Create(folder, baseName)) {
    return RefuseDownload(app, lockFlag, socket, peer, *path, kSppftOpenError, kSppftOpenError);
  }
  // A reply that could not be sealed went as an error notice, which the sender takes as a
  // refusal: the sides stay in step (0).
  const int replied =
      SendSppftText(app, lockFlag, socket, peer, vqString(kSppftTransferOk), "download");
  if (replied != 1) return replied;
  if (size != 0) {
    const int data =
        ReceiveFileChunks(app, lockFlag, socket, peer, received.File(), *path, size, bytes);
    if (data != 1) return data;  // a short file (0) is not kept
  }
  if (!received.Finish(app, lockFlag, writeTime, *path)) {
    ReportPeer(app, lockFlag, &peer,
               Joined("Error downloading ", PrintableName(*path).c_str()).c_str(),
               kSppftWriteError);
    return 0;
  }
  batch.AddReceived(received, folder, baseName);
  return 1;
}

int DownloadFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                 DownloadBatch& batch, vqString* shownName) {
  shownName->Reset();
  vqString header;
  // A header that did not arrive, or not as a sealed text, leaves the sender waiting for a reply
  // this side cannot give: out of step.
  if (ReceiveSppftText(app, lockFlag, socket, peer, "download", &header, 0) != 1) return -1;
  app.SetShared(app.lastReceivedFile, "");
  vqString path;
  uint64_t bytes = 0;
  const int result = DownloadOneFile(app, lockFlag, socket, peer, header, &path, &bytes, batch);
  FileHeaderFields fields;
  if (!path.IsEmpty()) {
    *shownName = PrintableName(path);
  } else if (SplitFileHeader(std::string_view(header.c_str(), header.Length()), &fields) ==
             FileHeaderKind::kFile) {
    *shownName = PrintableName(StringOfView(fields.name));
  }
  return result;
}

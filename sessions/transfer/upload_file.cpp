// The sender's side of one file: checks, the header, the receiver's reply; the data itself goes
// out in upload_chunks.cpp.
#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/transfer/file_header.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "support/files/disk_file.h"
#include "support/files/file_utils.h"
#include "support/platform/path_status.h"

namespace {

// Reports why `path` is not sent and sends `reply` in place of its header. Returns 0, or -1 when
// the refusal could not be sent.
int RefuseUpload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                 const vqString& path, const char* reason, const char* reply) {
  ReportPeer(app, lockFlag, &peer, Joined("Error uploading ", path.c_str()).c_str(), reason);
  return SendSppftText(app, lockFlag, socket, peer, vqString(reply), "upload") == -1 ? -1 : 0;
}

}  // namespace

int UploadOneFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                  const vqString& path, uint64_t* bytes) {
  *bytes = 0;
  // This comes before the path is looked up below, so a path the user may not have gets the same
  // answer whether or not the file exists.
  if (CheckUserFileAccess(app, lockFlag, peer, path) != 1) {
    return RefuseUpload(app, lockFlag, socket, peer, path, "User access to file not allowed",
                        kSppftAccessNotAllowed);
  }
  vqPathStatus status;
  const vqPathQuery query = QueryPathStatus(path.c_str(), &status);
  if (query == kPathMissing) {
    return RefuseUpload(app, lockFlag, socket, peer, path, "User specified nonexistent file",
                        kSppftBadName);
  }
  if (query == kPathFound && status.kind == kPathFolder) {
    return RefuseUpload(app, lockFlag, socket, peer, path, "User specified a DIR name",
                        kSppftBadName);
  }
  char exists = 0, canWrite = 0, canRead = 0;
  // A query that ended neither in missing nor in found stops at the first test, without asking for
  // access rights, and is answered like an unreadable file. Write permission is fetched but not
  // looked at: a read-only file can be sent.
  if (query != kPathFound || GetFileAccess(path.c_str(), &exists, &canWrite, &canRead) != 0 ||
      !canRead) {
    return RefuseUpload(app, lockFlag, socket, peer, path, "File system access violation",
                        kSppftAccessViolation);
  }
  // This one reading of the size goes into the header and also bounds the data. If a file of 5000
  // bytes grows to 6000 before it is read, 5000 are sent, as one chunk of 4096 and one of 904.
  const int64_t size = GetFileSize64(path.c_str());
  if (size < 0) {
    return RefuseUpload(app, lockFlag, socket, peer, path, "Cannot obtain file size",
                        kSppftSizeError);
  }
  // Opened before the header goes: a file that cannot be read is refused in the header's place,
  // so the receiver creates nothing and the two sides stay in step.
  vqDiskFile file;
  if (file.Open(path.c_str(), kDiskFileRead) != vqDiskFileError::kNone) {
    ReportPeer(app, lockFlag, &peer, "Upload failed", path.c_str(), file.ErrorText());
    return SendSppftText(app, lockFlag, socket, peer, vqString(kSppftAccessViolation),
                         "upload") == -1
               ? -1
               : 0;
  }
  // UploadFile passed the path with size 0; the size, known only now, is passed with a null path.
  // Files refused above never get here.
  AddSppftFile(app, lockFlag, nullptr, static_cast<uint64_t>(size));

  int64_t accessTime = 0, writeTime = 0, createTime = 0;
  // Unreadable times do not stop the upload: the header then carries 0 as its write time.
  if (GetFileTimes(path.c_str(), &accessTime, &writeTime, &createTime) != 0) writeTime = 0;
  const int sent = SendSppftText(app, lockFlag, socket, peer,
                                 BuildFileHeader(LocalBaseName(path), size, writeTime), "upload");
  if (sent != 1) return sent;

  vqString reply;
  const int received = ReceiveSppftText(app, lockFlag, socket, peer, "upload", &reply, 0);
  if (received != 1) return received;
  // The receiver needs no data, so neither chunks nor a marker follow and *bytes stays 0.
  if (IsText(reply, kSppftUpToDate)) {
    ReportPeer(app, lockFlag, &peer, "Upload successful", path.c_str(), "Using cached copy");
    return 1;
  }
  if (!IsText(reply, kSppftTransferOk)) {
    ReportPeer(app, lockFlag, &peer, "Upload failed remote host reported error", path.c_str(),
               PrintableName(reply).c_str());
    return 0;
  }
  // SendFileChunks would send the marker even for size 0, so an empty file has to end here.
  if (size == 0) return 1;  // no data and no end-of-file marker
  return SendFileChunks(app, lockFlag, socket, peer, file, path, static_cast<uint64_t>(size),
                        bytes);
}

int UploadFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
               const vqString& path) {
  AddSppftFile(app, lockFlag, &path, 0);
  uint64_t bytes = 0;
  const int result = UploadOneFile(app, lockFlag, socket, peer, path, &bytes);
  RefreshSppftCounters(app, lockFlag, peer);
  // A file the receiver already had also gives 1, so it is reported here a second time as a
  // success.
  if (result == 1) ReportPeer(app, lockFlag, &peer, "File upload successful");
  return result;
}

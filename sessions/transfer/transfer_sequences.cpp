/*
 * Drives a whole transfer from either end: the opening, the files with a marker after each, then
 * the closing block. The uploader stops at its first failed file, while the downloader notes a
 * refused file and reads on, since only the closing block proves the files before it. Until then
 * received files belong to a DownloadBatch, which removes the unsaved ones when it is destroyed,
 * so an early return discards them. The steps must keep this order, because the other end runs the
 * mirror of it.
 */
#include "sessions/transfer/transfer_sequences.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/transfer/download_batch.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "sessions/transfer/transfer_wire.h"

namespace {

constexpr char kNothingKept[] = "No file of this transfer was kept";

void Say(AppGlobals& app, const char* text) {
  app.conversation << StreamClear << text << "\n" << StreamFlush;
}

void SayWithPath(AppGlobals& app, const char* text, const vqString& path) {
  app.conversation << StreamClear << text << "\n" << path << "\n" << StreamFlush;
}

}  // namespace

void ShowTransferFailed(AppGlobals& app) { Say(app, "File transfer failed"); }

void RunUploadSequence(AppGlobals& app, vqSocket& socket, PeerSession& peer,
                       const std::vector<vqString>& files, UploadRunner runner) {
  // BeginUpload and EndUpload are given the same block, so it has to outlive the file loop and
  // stay untouched in between.
  uint8_t block[kSppftCertSize];
  if (BeginUpload(app, kWorkerLock, socket, peer, block) != 1) {
    SayWithPath(app, "File transfer failed", vqString());
    ReportPeer(app, kWorkerLock, &peer, "File transfer failed",
               runner == UploadRunner::kFileServer ? "Bad send file initialization" : "");
    return;
  }
  bool allSent = true;
  for (size_t i = 0; i < files.size(); ++i) {
    const vqString& path = files[i];
    if (UploadFile(app, kWorkerLock, socket, peer, path) != 1) {
      SayWithPath(app, "File transfer failed", path);
      ReportPeer(app, kWorkerLock, &peer, "File transfer failed", path.c_str());
      allSent = false;
      break;
    }
    RefreshSppftCounters(app, kWorkerLock, peer);
    SayWithPath(app, "File transfer successful", path);
    // The last file gets no "next" marker, as the last marker follows the loop. Three files go as
    // file, next, file, next, file, last; an empty list sends the last marker alone.
    if (i + 1 == files.size()) break;
    if (SendFileMarker(app, kWorkerLock, socket, peer, kSppftNextFile, "sending next file") != 1) {
      Say(app, "Error sending next file");
      Say(app, "Ending file transfer before all files could be sent");
      ReportPeer(app, kWorkerLock, &peer, "File transfer reported error after sending file",
                 "Bad upload reply ack ending upload before all file sent");
      allSent = false;
      break;
    }
  }
  // Reached after a break too, so the receiver is told that no further file comes even when a file
  // or a "next" marker failed.
  const bool lastSent =
      SendFileMarker(app, kWorkerLock, socket, peer, kSppftLastFile, "sending last file") == 1;
  if (!lastSent) {
    ReportPeer(app, kWorkerLock, &peer, "File transfer reported error at end of sequence",
               "Error sending final ack to end session");
    if (runner == UploadRunner::kFileServer) return;
  }
  if (EndUpload(app, kWorkerLock, socket, peer, block) != 1) {
    ReportPeer(app, kWorkerLock, &peer, "File transfer reported error at end of upload sequence",
               "Error sending ending of sequence");
    return;
  }
  // Both flags are needed: the process thread gets here after a lost last marker, and either
  // runner gets here after a file that failed.
  if (allSent && lastSent) MarkSppftSucceeded(app, kWorkerLock);
}

DownloadOutcome RunDownloadSequence(AppGlobals& app, vqSocket& socket, PeerSession& peer) {
  // The socket may hold bytes it read ahead of a file's data; none outlive the sequence (a later
  // connection may get the same handle number).
  struct ReadAheadDrop {
    vqSocket& socket;
    // Done in a destructor so that every return below drops the bytes.
    ~ReadAheadDrop() { socket.DropReadAhead(); }
  } dropReadAhead{socket};
  DownloadOutcome outcome;
  if (BeginDownload(app, kWorkerLock, socket, peer) != 1) {
    ShowTransferFailed(app);
    ReportPeer(app, kWorkerLock, &peer, "File transfer failed");
    return outcome;
  }
  DownloadBatch batch;  // removes whatever is not saved when it goes
  // Ends a transfer whose files cannot be trusted: none is kept, and the conversation says so.
  auto keepNothing = [&] {
    ShowTransferFailed(app);
    if (outcome.filesReceived > 0) Say(app, kNothingKept);
  };
  for (;;) {
    vqString name;
    const int file = DownloadFile(app, kWorkerLock, socket, peer, batch, &name);
    // `failed` stays false here, as it does after a failed opening; it is set for marker and
    // closing-block errors. A caller sees this case by `lastSucceeded` being false.
    if (file < 0) {
      ReportPeer(app, kWorkerLock, &peer, "File transfer failed");
      keepNothing();
      return outcome;
    }
    if (file == 1) {
      ++outcome.filesReceived;  // called received once the closing block proved it
    } else {
      // Refused, with the sides in step: the closing block can still prove the files before it.
      if (name.IsEmpty()) {
        ShowTransferFailed(app);
      } else {
        SayWithPath(app, "File transfer failed", name);
      }
      ++outcome.filesRefused;
    }
    vqString marker;
    // Read after a refused file as well: the sender still sends a marker then, and skipping it
    // would make the next step take that marker for its own header.
    const int received =
        ReceiveFileMarker(app, kWorkerLock, socket, peer, &marker, "receiving next file ack");
    RefreshSppftCounters(app, kWorkerLock, peer);
    if (received < 0) {
      Say(app, "Error sending next file");
      Say(app, "Ending file transfer before all files were downloaded");
      ReportPeer(app, kWorkerLock, &peer, "File transfer reported error after receiving file",
                 "Bad upload reply ack ending download before all file sent");
      keepNothing();
      outcome.failed = true;
      return outcome;
    }
    // A result of 1 covers both markers, so the text decides between reading on and closing. A
    // failure slot, result 0, matches neither test and ends the transfer below.
    if (received == 1 && marker == kSppftNextFile) continue;
    if (received == 1 && marker == kSppftLastFile) break;
    ReportPeer(app, kWorkerLock, &peer, "File transfer reported error at end of download sequence",
               "Receiving a bad reply ack during download sequence");
    keepNothing();
    outcome.failed = true;
    return outcome;
  }
  // An error after the batch was committed does not count as a lost transfer: the files were
  // proved by then, so the code goes on to show each one's own outcome.
  if (EndDownload(app, kWorkerLock, socket, peer, batch) != 1 && !batch.Committed()) {
    ReportPeer(app, kWorkerLock, &peer, "File transfer reported error at end of download sequence",
               "Error receiving ending of sequence");
    keepNothing();
    outcome.failed = true;
    return outcome;
  }
  // The files proved and saved are received; one that could not be saved (reported by Commit)
  // and each refused one are shown as failed by their names.
  const std::vector<vqString> unsaved = batch.UnsavedPaths();
  // Files counted as received may still have failed to save. With 5 received and 2 unsaved, 3
  // success lines are shown, then 2 failures with their paths.
  const int saved = outcome.filesReceived - static_cast<int>(unsaved.size());
  for (int i = 0; i < saved; ++i) Say(app, "File transfer successful");
  for (const vqString& path : unsaved) SayWithPath(app, "File transfer failed", path);
  // Refused files were already shown inside the loop. A single refused or unsaved file withholds
  // the success mark, yet `failed` stays false because the sequence itself ended in order.
  if (outcome.filesRefused > 0 || !unsaved.empty()) return outcome;
  MarkSppftSucceeded(app, kWorkerLock);
  outcome.lastSucceeded = true;
  return outcome;
}

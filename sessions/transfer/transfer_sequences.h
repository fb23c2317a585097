// The two sequences of a whole transfer, over the per-file steps (transfer_steps.h): the sender's
// opening block, each file with a marker between them, the last marker and the closing block;
// and the receiver's mirror of it. Both transfer threads run them; each shows its files' outcome
// in the conversation and reports with the peer (worker lock).
//
// Thread safety: the transfer thread of its side.
#pragma once

#include <vector>

#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;
class vqSocket;

// Which thread runs the upload: their failure texts differ a little, and the process thread sends
// the closing block even when the last marker did not go out.
enum class UploadRunner { kProcessThread, kFileServer };

// Sends `files` in order. A failed file ends the loop, but the last marker and the closing block
// still go, so that the receiver ends cleanly and keeps the files sent before it. The status
// record says the transfer succeeded only when every file went and the closing block too.
// REQUIRES: the file cipher started for encryption.
void RunUploadSequence(AppGlobals& app, vqSocket& socket, PeerSession& peer,
                       const std::vector<vqString>& files, UploadRunner runner);

struct DownloadOutcome {
  bool failed = false;         // a marker or closing-block error (the file server returns -1)
  bool lastSucceeded = false;  // every file arrived and was saved
  int filesReceived = 0;       // files that arrived whole (kept only when the transfer proved)
  int filesRefused = 0;        // files not taken, with the sides still in step
};

// Receives files until the sender's last marker, then saves them once the closing block proved
// the transfer whole. A file refused with the sides still in step (a refusal of either side, a
// file that ended short) is shown as failed with its name, and the transfer reads on: the closing
// block then proves the files before it, which are kept. When the sides fall out of step, or the
// closing block does not prove the transfer, nothing is kept, and the conversation says that the
// transfer failed and no file of it was kept. A file that arrived is called received ("File
// transfer successful") only once the closing block proved it and it was saved, so never before a
// failure; a proved file that cannot be saved is shown as failed with its name. The status record
// says the transfer succeeded only when every file was saved.
DownloadOutcome RunDownloadSequence(AppGlobals& app, vqSocket& socket, PeerSession& peer);

// Writes "File transfer failed" and a line end into the conversation.
void ShowTransferFailed(AppGlobals& app);

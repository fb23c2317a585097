/*
 * Runs both ends of a chat line over loopback and starts file transfers between them. The
 * constructor gives both sides the same settings, and Open has to succeed before Send is used,
 * because Send enciphers with the session key. Send leaves its work in the side's shared app state
 * and starts the upload thread, which runs on after Send returns. WaitForIdle then polls the flags
 * and thread records of both sides.
 */
#include "transfer_line_helper.h"

#include <sys/stat.h>

#include "sessions/control/thread_runs.h"
#include "sessions/transfer/transfer_start.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/wait_until.h"

namespace {

constexpr int kPortTries = 50;

void Prepare(ChatSide& side, const std::string& downloads) {
  ::mkdir(downloads.c_str(), 0700);
  side.app.downloadsFolder = downloads.c_str();
  side.app.transferTimeout = 20;
  side.app.allowUploads = 1;
  side.app.autoLaunch = 0;
  side.app.waits.transferConnectRetryMs = 20;
  side.Objects().transferServerThread.SetListenHost(kLoopback);
}

}  // namespace

// `host` and `client` refer into `line`, which is declared before them and so is already built
// here. Prepare runs in the body because Downloads also needs `folder`, the last member.
TransferLine::TransferLine() : host(line.host), client(line.client) {
  Prepare(host, Downloads(host));
  Prepare(client, Downloads(client));
}

TransferLine::~TransferLine() = default;

bool TransferLine::Open() {
  SppcServerThread& server = host.Objects().serverThread;
  // Only a failed bind is tried again, with a new port pair each time. Having no free pair, or a
  // server thread that does not start, ends Open at once.
  for (int attempt = 0; attempt < kPortTries; ++attempt) {
    const int port = FreePortPair();
    if (port == 0) return false;
    // Another test may take the port before this bind: pick again.
    if (server.OpenListenSocket(port, kLoopback) == 0) {
      line.port = port;
      host.app.chatPort = port;
      if (StartThreadRun(host.Objects(), server, host.Objects().serverThreadRecord) !=
          kThreadNoError) {
        return false;
      }
      return line.Open();
    }
    server.Close();
  }
  return false;
}

bool TransferLine::Send(ChatSide& side, const std::vector<std::string>& paths) {
  AppGlobals& app = side.app;
  std::vector<vqString> list;
  for (const std::string& path : paths) list.emplace_back(path.c_str());
  app.SetShared(app.uploadList, list);
  app.fileCipher.Reset();
  app.fileCipher.mode = 3;
  if (app.fileCipher.StartEncrypt(app.CopyShared(app.sessionKey)) != vqCipherError::kOk) {
    return false;
  }
  // The list, cipher and state are all in place before the upload thread starts.
  app.transferState = 1;
  StopTransferThreads(app, 1, 0);
  SessionObjects& objects = side.Objects();
  return StartThreadRun(objects, objects.uploadThread, objects.uploadThreadRecord) ==
         kThreadNoError;
}

bool TransferLine::Idle(ChatSide& side) {
  SessionObjects& objects = side.Objects();
  if (side.app.transferActive.load() != 0) return false;
  std::lock_guard<std::mutex> hold(objects.recordLock);
  // A null record means that no run was started, which counts as idle; a run in a state other than
  // exited counts as busy.
  for (const vqThreadRecord* run :
       {objects.uploadThreadRecord, objects.transferServerThreadRecord}) {
    if (run != nullptr && run->State() != kThreadExited) return false;
  }
  return true;
}

bool TransferLine::WaitForIdle(int64_t limitMs) {
  return WaitUntil([&] { return Idle(host) && Idle(client); }, limitMs);
}

std::string TransferLine::Downloads(const ChatSide& side) const {
  // The side is told by its address, so whatever is not `host` gets bob's folder.
  return folder.File(std::string(&side == &host ? "alice" : "bob") + "-downloads");
}

std::string TransferLine::MakeFile(const ChatSide& side, const std::string& name,
                                   const std::vector<uint8_t>& bytes) const {
  const std::string sendFolder = folder.File(std::string(&side == &host ? "alice" : "bob") + "-send");
  ::mkdir(sendFolder.c_str(), 0700);
  const std::string path = sendFolder + "/" + name;
  WriteBytes(path, bytes);
  return path;
}

// The bodies of the two file-transfer threads. The per-file steps and the sequences over them are
// in transfer_steps.h and transfer_sequences.h; starting and stopping in transfer_start.h.
#include "sessions/transfer/transfer_threads.h"

#include <vector>

#include "app/app_globals.h"
#include "app/launch.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "app/sound.h"
#include "app/window_services.h"
#include "sessions/control/control_header.h"
#include "sessions/control/cscr.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "sessions/transfer/launch_check.h"
#include "sessions/transfer/transfer_sequences.h"
#include "sessions/transfer/transfer_start.h"
#include "sessions/transfer/transfer_status.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kBindAttempts = 5;
constexpr int kAcceptAttempts = 5;

// The transfer peer record only borrowed the thread's connection: it lets go before the close.
void ForgetTransferConnection(AppGlobals& app) {
  app.transferPeer.socketHandle = -1;
  app.transferPeer.secondSocketHandle = -1;
}

}  // namespace

void BusyLevel::Begin() {
  // The exchange makes the level count once however often Begin is called, and lets End be called
  // both from Run and from EndTransfer: only the first End after a Begin lowers the indicator.
  if (held_.exchange(true)) return;
  WindowServices* windows = app_.Windows();
  if (windows != nullptr) windows->SetBusyIndicator(1, kWorkerLock);
}

void BusyLevel::End() {
  if (!held_.exchange(false)) return;
  WindowServices* windows = app_.Windows();
  if (windows != nullptr) windows->SetBusyIndicator(0, kWorkerLock);
}

// ---- File server ----

int SppftServerThread::OpenListenSocket(int port, int backlog, int lockFlag) {
  // An earlier socket of this object is closed first. `reason` stays null as long as each step
  // works, and a null at the end is what gives the success result 0.
  Close();
  const char* reason = nullptr;
  if (Startup() != 0 || Open(kSocketKindTcp, port, listenHost_) < 0) {
    reason = "Error initializing socket library";
  } else {
    bool bound = false;
    for (int attempt = 0; attempt < kBindAttempts && !bound; ++attempt) {
      bound = Bind() == 0;
      // A cancelled run stops trying at once.
      if (!bound && attempt + 1 < kBindAttempts &&
          vqThread::SleepMilliseconds(app_.waits.bindRetryPauseMs.load()) != 0) {
        break;
      }
    }
    if (!bound) {
      Close();
      reason = "Error binding socket";
    } else if (Listen(backlog) != 0) {
      Close();
      reason = "Max connections exceeded";
    }
  }
  if (reason == nullptr) return 0;
  Report(app_, lockFlag, "Cannot start SPPFT server", reason);
  return -1;
}

// Results as Run uses them: 1 admitted, 0 failed and told to the user, -1 cancelled or the wait
// failed, -2 turned away because of a wrong address or a client that gave up. Run transfers files
// only after 1, and returns -1 itself for both negative results.
int SppftServerThread::Admit() {
  AppGlobals& app = app_;
  PeerSession& peer = app.transferPeer;
  int failures = 0;
  for (;;) {
    peer.Reset();
    ForgetTransferConnection(app);
    // Nobody connecting within the transfer time-out ends the run, so that a partner that never
    // comes cannot hold the file port (and refuse every later request) for ever.
    const int ready = WaitReadable(Handle(), app.transferTimeout.load(), 0);
    if (ready < 0 || CurrentThreadCancelRequested()) return -1;
    if (ready == 0) {
      ShowTransferFailed(app);
      Report(app, kWorkerLock, kTransferFailed, "No SPPFT connection within the time-out");
      return 0;
    }
    if (Accept() >= 0) break;
    if (CurrentThreadCancelRequested()) return -1;
    // The fifth failed accept ends the run; the first four pause and wait again. The time-out
    // starts anew with each wait.
    if (++failures >= kAcceptAttempts) {
      ShowTransferFailed(app);
      Report(app, kWorkerLock, kTransferFailed, "Accept error staring SPPFT server");
      return 0;
    }
    if (vqThread::SleepMilliseconds(app.waits.acceptRetryPauseMs.load()) != 0) return -1;
  }

  char addressText[kSocketNameBufferSize];
  int port = -1;
  PeerNameAndPort(addressText, &port);
  const vqString address(addressText);
  // The connection must come from the address kept in `peerAddress`. The test is made before the
  // handles enter the peer record and before the authentication; the port is not compared.
  if (!(address == app.CopyShared(app.peerAddress))) {
    ShowTransferFailed(app);
    vqString invalid;
    invalid << address << " address is not valid";
    Report(app, kWorkerLock, kTransferFailed, "Could not accept SPPFT connection",
           invalid.c_str());
    return -2;
  }
  vqString connecting;
  connecting << "Connecting to SPPFT client " << address << " port " << port;
  Report(app, kWorkerLock, connecting.c_str());
  peer.SetAddress(address.c_str());
  peer.peerPort = port;
  // This is the accepted connection; Handle() is the listening socket.
  peer.socketHandle = AcceptedHandle();
  peer.secondSocketHandle = AcceptedHandle();
  peer.timeoutSeconds = app.transferTimeout.load();
  peer.timeoutMicroseconds = 0;

  // A cancel during one of the steps below also shows up as a failure, so it is tested first: -1
  // lets Run leave without telling the user of a failed transfer.
  auto fail = [&](const char* reason, const char* detail = nullptr) {
    if (CurrentThreadCancelRequested()) return -1;
    ShowTransferFailed(app);
    ReportPeer(app, kWorkerLock, &peer, kTransferFailed, reason, detail);
    return 0;
  };
  CscrAcceptOptions options;
  // The cast widens the seconds before the multiplication, so 30 seconds become 30000 ms in 64
  // bits and a large setting cannot overflow an int.
  options.deadlineMs = MonotonicClockMs() + int64_t{app.authTimeout.load()} * 1000;
  if (CscrAuthAccept(app, kWorkerLock, *this, peer, options) != 1) return fail("SPPFT auth failed");
  vqByteBuffer frame;
  if (ReceiveFramedMessage(app, kWorkerLock, *this, peer, "SPPFT connection", &frame, nullptr,
                           0) != 1) {
    return fail("Bad SPPFT connection request");
  }
  ControlHeader header;
  header.Clear();
  vqCipherError code = vqCipherError::kOk;
  if (DecryptControlHeader(app, kWorkerLock, &header, &frame, &code) != 1) {
    return fail(code == vqCipherError::kWrongPassword  ? "Bad SPPFT encryption key"
                : code == vqCipherError::kTagMismatch ? "Wrong SPPFT encryption key"
                                                      : "Sent invalid SPPFT HDR");
  }
  // Validation has to come before the name and the letter are used, as both are read from the
  // header the partner sent.
  const int valid = header.Validate();
  if (valid != kHeaderValid) {
    vqString detail;
    detail << "SPPC EC " << valid << " " << header.magic.Get() << " " << header.version.Get();
    return fail("Sent bad SPPFT HDR", detail.c_str());
  }
  peer.SetUserName(header.SenderName());
  peer.SetScreenName(header.SenderName());
  switch (header.Letter()) {
    case 'C': return 1;
    case 'D':
      ReportPeer(app, kWorkerLock, &peer, "SPPFT client disconnected due to client error");
      return -2;
    default: return fail("Sent a bad SPPFT connection sequence");
  }
}

int SppftServerThread::Run(vqThreadRecord*) {
  AppGlobals& app = app_;
  if (app.connected.load() == 0 || app.connectedClients.load() == 0) return 0;
  app.transferActive = 1;
  // The direction and the file list are copied at the start; the transfer then keeps to them even
  // if the shared values change while Admit waits.
  const bool sending = app.transferState.load() != 0;
  const std::vector<vqString> files = app.CopyShared(app.uploadList);
  busy_.Begin();

  const int admitted = Admit();
  if (admitted == -1) return -1;  // stopped: OnCancel cleans up
  DownloadOutcome download;
  bool refused = admitted == -2;
  if (admitted == 1) {
    ReportPeer(app, kWorkerLock, &app.transferPeer, "Established a SPPFT connection");
    if (app.enableAudio.load()) PlayWaveFile(app, app.audioFile);
    if (sending) {
      RunUploadSequence(app, *this, app.transferPeer, files, UploadRunner::kFileServer);
    } else {
      download = RunDownloadSequence(app, *this, app.transferPeer);
    }
  }
  // Ended here so that the indicator is down before a received file is opened; the second End in
  // EndTransfer then does nothing.
  busy_.End();
  RefreshSppftCounters(app, kWorkerLock, app.transferPeer);
  if (refused || download.failed) return -1;
  if (download.lastSucceeded && app.autoLaunch.load()) {
    // `lastReceivedFile` names a single file, so after a transfer of several none is opened.
    if (download.filesReceived > 1) {
      app.conversation << StreamClear << "Received multiple files auto launch will be disabled"
                       << "\n"
                       << "Click on the File menu and select Browse Files to open uploads"
                       << "\n"
                       << StreamFlush;
      Report(app, kWorkerLock, "Received multiple files auto launch will be disabled");
      return 0;
    }
    const vqString received = app.CopyShared(app.lastReceivedFile);
    if (received.IsEmpty()) return 0;
    vqString contentType;
    if (!MayOpenReceivedFile(received, &contentType)) {
      vqString kept;
      kept << "Not launching " << PrintableName(received);
      Report(app, kWorkerLock, kept.c_str(),
             "Only PDF and text documents, images, sounds and films are opened automatically");
      return 0;
    }
    vqString launching;
    launching << "Launching " << PrintableName(received);
    Report(app, kWorkerLock, launching.c_str());
    OpenAsContentType(app, received, contentType);
  }
  return 0;
}

void SppftServerThread::OnFinish(vqThreadRecord*) { EndTransfer(); }

void SppftServerThread::OnCancel(vqThreadRecord*) { EndTransfer(); }

// Both hooks lead here, so a finished and a cancelled run clean up alike. The peer record lets go
// of the handles before the sockets are closed, or it would name a closed handle that the system
// may give out again.
void SppftServerThread::EndTransfer() {
  ForgetTransferConnection(app_);
  CloseAccepted();
  CloseOwnHandle();
  busy_.End();
  app_.transferActive = 0;
  app_.transferState = 0;
}

// ---- Process thread ----

int SppftProcessThread::Run(vqThreadRecord*) {
  AppGlobals& app = app_;
  // Cleared for each run, so that a handover made by an earlier run does not count for this one.
  handedToServer_ = false;
  const bool sending = app.transferState.load() != 0;
  const bool hosting = app.hosting.load() != 0;
  const std::vector<vqString> files = app.CopyShared(app.uploadList);
  Report(app, kWorkerLock, "Starting SPPFT upload proc thread");
  busy_.Begin();

  if (sending) {
    // Armed before the request goes out: an answer that comes at once is kept.
    if (!app.transferHandoff.Arm()) return -1;
    // A request that did not go out gets no answer, so the handoff is disarmed before leaving.
    if (SendUploadRequest(app, kWorkerLock) != 1) {
      app.transferHandoff.Disarm();
      busy_.End();
      return -1;
    }
  }
  Report(app, kWorkerLock, "Entering SPPFT CV upload proc wait state");
  // Both directions wait here: the sender for the partner's answer, the receiver for the decision
  // made on this side. StopTransferThreads delivers a refusal, which ends the wait too.
  const TransferAnswer answer = app.transferHandoff.Wait();
  if (answer == TransferAnswer::kCancelled) return -1;
  if (answer != TransferAnswer::kAccepted) {
    ShowTransferFailed(app);
    if (sending) {
      Report(app, kWorkerLock, kTransferFailed, "File transfer refused by the remote host");
    } else {
      Report(app, kWorkerLock, kTransferFailed,
             "Denying file transfer request initiated from remote host");
    }
    busy_.End();
    return -1;
  }
  Report(app, kWorkerLock,
         sending ? "File transfer request accepted by the remote host"
                 : "Accepting file transfer request initiated from remote host");

  if (hosting) {
    // The file server runs the transfer and owns the transfer flags from here.
    busy_.End();
    if (objects_ == nullptr) return -1;
    // Set before the server starts, because its run can fill the peer record and the flags while
    // this thread is still ending. EndTransfer then leaves them alone; a failed start takes the
    // mark back, so that this thread clears them after all.
    handedToServer_ = true;
    // Restart is 0 because a restart would call StopTransferThreads, which must not run on a
    // thread it stops.
    if (StartSppftServer(app, *objects_, kWorkerLock, 0) != 1) {
      handedToServer_ = false;
      return -1;
    }
    return 0;
  }
  if (ConnectSppftServer(app, kWorkerLock, *this) != 1) {
    busy_.End();
    return -1;
  }
  if (sending) {
    RunUploadSequence(app, *this, app.transferPeer, files, UploadRunner::kProcessThread);
  } else {
    RunDownloadSequence(app, *this, app.transferPeer);
  }
  busy_.End();
  return 0;
}

void SppftProcessThread::OnFinish(vqThreadRecord*) { EndTransfer(); }

void SppftProcessThread::OnCancel(vqThreadRecord*) { EndTransfer(); }

void SppftProcessThread::EndTransfer() {
  // After a handover the record holds the server's connection, and clearing it would take the
  // handles from a transfer that is running.
  if (!handedToServer_.load()) ForgetTransferConnection(app_);
  Close();
  busy_.End();
  if (!handedToServer_.load()) app_.transferActive = 0;
  // On the hosting side the server's run reads `transferState` for its direction, so a 0 written
  // here could turn an upload into a download.
  if (app_.hosting.load() == 0) app_.transferState = 0;
}

/*
 * Plays one side of the authentication exchange on the calling thread while a scripted peer
 * answers from a second one, then gathers result, time and reports into a ScriptedRun.
 * RunAgainstScripted only picks the connect or accept call; RunCallAgainstScripted owns the socket
 * pair and the thread. WireTap instead relays two program sides through two recording threads, and
 * SplitFrames cuts such a recording into frames.
 */
#include "cscr_test_helper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/platform/monotonic_clock.h"

void PrepareSide(TestSide& side, int waitSeconds) {
  side.app.authTimeout = waitSeconds;
  side.Peer().timeoutSeconds = waitSeconds;
  side.Peer().timeoutMicroseconds = 0;
  side.Peer().SetAddress(kCscrPeerAddress);
  side.Peer().peerPort = kCscrPeerPort;
}

ScriptedRun RunAgainstScripted(ProgramSide side, const CscrScript& script,
                               const ScriptedRunSettings& settings) {
  return RunCallAgainstScripted(
      side, script,
      [&](TestSide& program) {
        if (side == ProgramSide::kConnecting) {
          return CscrAuthConnect(program.app, 1, program.socket, program.Peer());
        }
        CscrAcceptOptions options = settings.accept;
        // The setting is relative and becomes an absolute monotonic time only here, so opening the
        // sockets does not use it up: 500 means 500 ms from this call.
        if (settings.deadlineMs) options.deadlineMs = MonotonicClockMs() + *settings.deadlineMs;
        return CscrAuthAccept(program.app, 1, program.socket, program.Peer(), options);
      },
      settings.waitSeconds);
}

ScriptedRun RunCallAgainstScripted(ProgramSide side, const CscrScript& script,
                                   const std::function<int(TestSide&)>& call, int waitSeconds) {
  ScriptedRun run;
  RawPair pair;
  // A pair that cannot be opened leaves result at -99.
  if (!pair.Open()) return run;
  TestSide& program = pair.side;
  PrepareSide(program, waitSeconds);

  ScriptedPeer peer(pair.raw);
  std::thread other([&] {
    run.peer = side == ProgramSide::kAccepting ? peer.Connect(script) : peer.Accept(script);
  });
  const auto start = std::chrono::steady_clock::now();
  run.result = call(program);
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Must come before the join: a peer still waiting for a frame would otherwise hold it up.
  program.Peer().CloseConnection();
  other.join();
  run.reports = program.Reports();
  run.userName = program.Peer().UserName().c_str();
  return run;
}

// ---- WireTap ----

namespace {

// Copies bytes from `from` to `to` until `from` ends, then shuts `to` for writing.
void Forward(int from, int to, Bytes* record) {
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    record->insert(record->end(), buffer, buffer + got);
    size_t sent = 0;
    while (sent < static_cast<size_t>(got)) {
      const ssize_t step = ::send(to, buffer + sent, static_cast<size_t>(got) - sent, MSG_NOSIGNAL);
      // Leaves only the inner loop. Reading and recording go on after the receiver has gone, so
      // the record still holds what the sender wrote.
      if (step <= 0) break;
      sent += static_cast<size_t>(step);
    }
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace

bool WireTap::Open(TestSide& connecting, TestSide& accepting) {
  LoopbackPair a;
  LoopbackPair b;
  if (!a.Open() || !b.Open()) return false;
  connecting.Peer().AttachConnection(a.client.ReleaseHandle());
  relayA_ = a.listener.ReleaseAccepted();
  relayB_ = b.client.ReleaseHandle();
  accepting.Peer().AttachConnection(b.listener.ReleaseAccepted());
  up_ = std::thread(Forward, relayA_, relayB_, &toAccepting_);
  down_ = std::thread(Forward, relayB_, relayA_, &toConnecting_);
  return true;
}

void WireTap::Join() {
  if (up_.joinable()) up_.join();
  if (down_.joinable()) down_.join();
}

// The forwarding thread appends without a lock, so the bytes may be read only after the join.
const Bytes& WireTap::ToAccepting() {
  Join();
  return toAccepting_;
}

const Bytes& WireTap::ToConnecting() {
  Join();
  return toConnecting_;
}

WireTap::~WireTap() {
  // The shutdown wakes a thread blocked in recv. The handles are closed after the join, so no
  // thread can use a number that has been given out again.
  if (relayA_ >= 0) ::shutdown(relayA_, SHUT_RDWR);
  if (relayB_ >= 0) ::shutdown(relayB_, SHUT_RDWR);
  Join();
  if (relayA_ >= 0) ::close(relayA_);
  if (relayB_ >= 0) ::close(relayB_);
}

bool SplitFrames(const Bytes& stream, const std::vector<bool>& headerOnly,
                 std::vector<TappedFrame>* frames) {
  frames->clear();
  size_t at = 0;
  for (size_t i = 0; at < stream.size(); ++i) {
    if (stream.size() - at < 20) return false;
    TappedFrame frame;
    frame.header = RefFrame::Decode(stream.data() + at);
    at += 20;
    // Frames past the end of headerOnly count as having a payload. With {false, true}, 20 + 80 +
    // 20 bytes give two frames, the second without payload whatever its length field says.
    const bool alone = i < headerOnly.size() && headerOnly[i];
    if (!alone) {
      if (stream.size() - at < frame.header.length) return false;
      frame.payload.assign(stream.begin() + at, stream.begin() + at + frame.header.length);
      at += frame.header.length;
    }
    frames->push_back(frame);
  }
  return true;
}

// The file-transfer threads: the server on the chat port + 1 (on the side that hosts the chat
// line) and the process thread that asks for a transfer and runs it. Their hooks follow the rules
// of sessions/chat/chat_threads.h. Each run holds at most one level of the busy gauge, begun
// once and ended once: by the run itself or, at the latest, by its hooks.
//
// Each run copies AppGlobals::uploadList and reads AppGlobals::transferState once, at its start.
// The transfer connection is the thread's socket; AppGlobals::transferPeer only borrows its handle
// (both handles are set back to -1 before the socket closes).
#pragma once

#include <atomic>

#include "sessions/control/session_socket.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

// The level of the busy gauge one transfer run holds. Begin and End may each be called any number
// of times, from the run and from its hooks: the gauge sees one begin and one end at most.
class BusyLevel {
 public:
  explicit BusyLevel(AppGlobals& app) : app_(app) {}
  void Begin();
  void End();

 private:
  AppGlobals& app_;
  std::atomic<bool> held_{false};
};

class SppftServerThread : public vqThread, public SessionSocket {
 public:
  explicit SppftServerThread(AppGlobals& app) : app_(app), busy_(app) {}
  AppGlobals& App() const { return app_; }
  // The level of the busy gauge a run holds: begun by the run, ended by it or by its hooks.
  BusyLevel& Busy() { return busy_; }
  // Tests listen on "127.0.0.1" only; null (the program) listens on every local address. Set
  // before any run.
  void SetListenHost(const char* host) { listenHost_ = host; }

  // Opens the listening socket on `port` with `backlog`, after closing whatever the socket held.
  // A failed bind is tried again after AppGlobals::waits.bindRetryPauseMs, five times in all.
  // 0 listening; -1 after the report "Cannot start SPPFT server" with "Error initializing socket
  // library", "Error binding socket" or "Max connections exceeded" (report lock `lockFlag`).
  // REQUIRES: no run of this thread.
  int OpenListenSocket(int port, int backlog, int lockFlag = 1);

 protected:
  // Serves one transfer connection: 0 done (also at once when no chat session is live), -1 failed.
  // Only the chat peer's address is served; nobody connecting within AppGlobals::transferTimeout
  // seconds ends the run.
  int Run(vqThreadRecord* record) override;
  // Both: the accepted and the listening socket closed, the run's busy level ended, no transfer
  // in progress and none being sent.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  // Accepts the one connection from the chat peer and reads its request. 1 a 'C' came; 0 failed
  // (reported); -1 cancelled; -2 refused (another address, or the peer sent 'D').
  int Admit();
  void EndTransfer();
  AppGlobals& app_;
  BusyLevel busy_;
  const char* listenHost_ = nullptr;
};

class SppftProcessThread : public vqThread, public SessionSocket {
 public:
  explicit SppftProcessThread(AppGlobals& app) : app_(app), busy_(app) {}
  AppGlobals& App() const { return app_; }
  // As SppftServerThread's.
  BusyLevel& Busy() { return busy_; }
  // The session objects that hold this thread (where a hosting side starts its file server). Set
  // once by them before any run.
  void SetSessionObjects(SessionObjects* objects) { objects_ = objects; }

 protected:
  // Runs one request: asks the peer when this side sends and waits for the answer
  // (AppGlobals::transferHandoff, armed here or by the receive thread), then starts the file
  // server (hosting side) or connects to the peer's and runs the transfer. 0 done (also after a
  // failed file), -1 refused or failed before the transfer.
  int Run(vqThreadRecord* record) override;
  // Both: the socket closed, the run's busy level ended; no transfer in progress unless the run handed
  // the transfer to the file server (which then owns the flag); the sending state is cleared only
  // when not hosting (the file server of the hosting side still reads it).
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  void EndTransfer();
  AppGlobals& app_;
  BusyLevel busy_;
  SessionObjects* objects_ = nullptr;
  std::atomic<bool> handedToServer_{false};
};

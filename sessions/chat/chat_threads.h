// The chat line's threads: the server that accepts partners on the chat port, the client that
// connects to a host, and the receive thread of the live session. Each keeps the AppGlobals it
// was made for; SessionObjects holds one of each for the whole run of the program.
//
// Hooks (OnFinish in the worker after Run, OnCancel on the stopper after the worker unwound) may
// use the thread's socket and run at most once per run; running one again changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "app/peer_session.h"
#include "sessions/control/session_socket.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

// Accepts chat partners on the listening socket (its own handle), one live session at a time
// (sessions/chat/chat_server*.cpp).
//
// One owner per descriptor: an accepted connection is handed from the socket to the handshake
// record, and from there to AppGlobals::chatPeer when its session starts; whoever holds it last
// closes it. A live session belongs to the receive thread; this thread never touches it again.
class SppcServerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcServerThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }
  // The session objects that hold this thread, where it starts each session's receive thread.
  // Set once by them before any run (a run never reads AppGlobals::sessions, which its owner may
  // be resetting); without them no session can start.
  void SetSessionObjects(SessionObjects* objects) { objects_ = objects; }

  // How OpenListenSocket waits between two bind attempts: `ms` milliseconds. Returns false to
  // give up the attempts (a stop). The GUI thread passes one that keeps its event loop turning.
  using BindPause = std::function<bool(int ms)>;

  // Opens the listening socket on `port` of every local address (or of `host`, when given: tests
  // listen on 127.0.0.1) with `backlog`, after closing whatever the socket held. A failed bind is
  // tried again after `pause` (AppGlobals::waits.bindRetryPauseMs), five attempts in all, with no
  // pause after the last. Without `pause` the calling thread sleeps (a cancelled worker stops
  // trying at once). Returns 0 listening; -1 after the report "Cannot start SPPC server" with
  // "Error initializing socket library", "Error binding socket" or "Max connections exceeded",
  // and a red light.
  // REQUIRES: no run of this thread (the GUI thread, before it starts the run).
  int OpenListenSocket(int port, int backlog, const char* host = nullptr,
                       const BindPause& pause = nullptr);

 protected:
  // Accepts one partner after another until five accepts in a row have failed (-1). A stop wakes
  // the accept (or any other wait) and the run returns at once, without a word.
  int Run(vqThreadRecord* record) override;
  // Both: no client counted any more, the listening socket closed, and any connection still held
  // by a handshake or a session that never started closed. A live session is left to its receive
  // thread: `connected` is cleared only when no receive run holds the line.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  // What became of one accepted partner.
  enum class ClientOutcome {
    kDone,       // served: a session started, or the partner was refused (busy, another key)
    kFailed,     // it failed before a session: the next pass shows that none was started
    kCancelled,  // the run was stopped meanwhile
  };
  // One accepted partner (its connection in the handshake record), from the authentication to a
  // started session or its refusal. The handshake record holds nothing afterwards.
  ClientOutcome ServeClient();
  // Reads and checks the partner's request by `deadlineMs`: kAccepted for a 'C' (`*name` is its
  // sender name); kRefused for a partner that sealed it under another key (shown as such); else
  // as ClientOutcome's kFailed and kCancelled.
  enum class RequestOutcome { kAccepted, kRefused, kFailed, kCancelled };
  RequestOutcome ReadRequest(int64_t deadlineMs, vqString* name);
  // Whether a session is live: `connected` is set, or the last session's receive run has not
  // ended (it is waited for a moment once `connected` is clear: it is then past its last step).
  bool SessionLive();
  // Whether the receive thread's slot holds a run that has not ended (a session holds the line).
  bool ReceiveRunGoing();
  void RefuseBusy(const vqString& shownName);
  // The light after a client that did not get in: off, unless a session is live.
  void ShowFailedClientLight();
  // Hands the handshake's connection to AppGlobals::chatPeer and starts the session on it.
  ClientOutcome OpenSession(const vqString& shownName);
  // Sends the welcome and starts the receive thread on AppGlobals::chatPeer: 1 started, 0 not
  // (the caller then drops the pending session).
  int StartSession();
  // Takes the handshake's connection out of its record (both handles -1 there).
  int32_t TakeHandshakeConnection();
  // Closes the handshake's connection (once).
  void CloseHandshake();
  // Closes the connection the chat peer holds for a session that never started.
  void DropPendingSession();
  void EndServing();

  AppGlobals& app_;
  SessionObjects* objects_ = nullptr;
  // The record of the partner being let in. Closed by the run, or by OnCancel when the run was
  // stopped in the middle of a handshake.
  PeerSession handshake_;
  // Guards `sessionPending_` against OnCancel: the chat peer holds a connection that no receive
  // run has taken yet. A started receive run and a stop's clean-up exclude each other through it.
  std::mutex sessionLock_;
  bool sessionPending_ = false;
};

// Connects to a chat host (AppGlobals::serverAddress, chatPort) and hands the connection to the
// live session (sessions/chat/chat_client.cpp). Until the hand-over the thread's socket owns the
// connection and AppGlobals::chatPeer only borrows its handle; afterwards chatPeer owns it and the
// receive thread runs on it.
class SppcClientThread : public vqThread, public SessionSocket {
 public:
  explicit SppcClientThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }
  // As SppcServerThread's.
  void SetSessionObjects(SessionObjects* objects) { objects_ = objects; }
  // True once the current (or last) run handed its connection to a live session: the run did its
  // work, whatever a stop does to it afterwards. Any thread.
  bool HandedOver();

  // A test's seam: when set, the run calls it right after the hand-over (the program leaves it
  // empty). Set while no run goes.
  std::function<void()> afterHandOver;

 protected:
  // 0 when the session was started (the receive thread runs on it); -1 on every failure, each
  // reported, shown in the event window, and with the connection closed.
  int Run(vqThreadRecord* record) override;
  // A stop before the hand-over closes the thread's socket and takes the borrowed handle back
  // from chatPeer (both -1); after it, the session is live and left alone.
  void OnCancel(vqThreadRecord* record) override;

 private:
  // Steps after the connect; `address` names the host in the texts.
  int Handshake(const vqString& address);
  // After the welcome: connected, then the receive thread under the hand-over lock. 0 or -1.
  int HandOver();
  // The connection is given up without a disconnect request (handles -1, socket closed).
  void DropConnection();
  // A disconnect request first, then as DropConnection.
  void Disconnect();
  // "Error starting SPPC session" (or `report`), "Error starting chat session" in the event
  // window, then Disconnect. Returns -1.
  int Fail(const char* report = nullptr);

  AppGlobals& app_;
  SessionObjects* objects_ = nullptr;
  std::mutex handOverLock_;  // the hand-over and OnCancel exclude each other
  bool handedOver_ = false;  // under handOverLock_
  int32_t lentHandle_ = -1;  // the handle chatPeer borrows until the hand-over
};

// The receive loop of the live chat or chatroom session, on AppGlobals::chatPeer's connection
// (sessions/chat/receive_thread.cpp). Run: 0 when the session was ended (the stop, or the partner
// sent 'B' or 'D'); -1 when the connection failed or the partner sent what cannot be accepted.
class SppcTkThread : public vqThread, public SessionSocket {
 public:
  explicit SppcTkThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }
  // As SppcServerThread's: where the file-transfer threads of a request are started.
  void SetSessionObjects(SessionObjects* objects) { objects_ = objects; }

 protected:
  // Starts the session's sender (session_sender.h) first.
  int Run(vqThreadRecord* record) override;
  // Both end the session once: the sender is stopped with what it had not sent, the partner is
  // told with a 'D' while the connection is still open (EndChatSession; not when the sender
  // ended the session because the partner took nothing), then the connection is closed and the
  // session flags are cleared. OnCancel's 'D' waits at most a moment for the partner.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  void EndSession(int lockFlag);

  AppGlobals& app_;
  SessionObjects* objects_ = nullptr;
};

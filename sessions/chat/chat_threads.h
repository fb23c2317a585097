// The chat line's threads: the server that accepts partners on the chat port and the caller
// threads that let them in, the client that connects to a host, and the receive thread of the
// live session. Each keeps the AppGlobals it was made for; SessionObjects holds one of each (the
// server its caller threads) for the whole run of the program.
//
// Hooks (OnFinish in the worker after Run, OnCancel on the stopper after the worker unwound) may
// use the thread's socket and run at most once per run; running one again changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/peer_session.h"
#include "sessions/chat/caller_lobby.h"
#include "sessions/control/session_socket.h"
#include "support/threads/mutex.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

class SppcServerThread;

// The chat server lets in up to this many callers at once, each on a caller thread of its own.
inline constexpr int kMaxCallersLetIn = 8;

// One caller being let in (sessions/chat/chat_caller.cpp): the authentication and the request on
// a connection the server accepted, then the session, or its refusal. Every wait is bounded by the
// caller's own deadlines, so a slow caller holds nobody but itself. The first caller to ask while
// no session is live gets the session; the server's line lock lets one caller at a time decide.
//
// The caller's handshake record owns its connection until the session takes it (it moves to
// AppGlobals::chatPeer) or the caller is refused; whoever holds it last closes it.
class SppcCallerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcCallerThread(SppcServerThread& server);

  // Hands the thread the connection `handle` of the caller at `address` and `port`, accepted at
  // `acceptedMs` (MonotonicClockMs): its first frame must be in by `firstFrameDeadlineMs`, its way
  // in over by `deadlineMs`. REQUIRES: no run of this thread; before each run.
  void Prepare(int32_t handle, const vqString& address, int port, int64_t firstFrameDeadlineMs,
               int64_t deadlineMs);

 protected:
  // 0 when the caller was served (a session started, or it was refused: busy, another key); -1
  // when it failed (shown as a chat session that was not started) or the run was stopped.
  int Run(vqThreadRecord* record) override;
  // Both close the connection unless the session took it.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  friend class SppcServerThread;  // takes the connection back from a run that did not start
  // What became of the caller.
  enum class ClientOutcome {
    kDone,       // served: a session started, or the caller was refused (busy, another key)
    kFailed,     // it failed before a session
    kCancelled,  // the run was stopped meanwhile
  };
  ClientOutcome ServeClient();
  // Reads and checks the caller's request by the deadline: kAccepted for a 'C' (`*name` is its
  // sender name); kRefused for a caller that sealed it under another key (shown as such); else as
  // ClientOutcome's kFailed and kCancelled.
  enum class RequestOutcome { kAccepted, kRefused, kFailed, kCancelled };
  RequestOutcome ReadRequest(vqString* name);
  // Under the server's line lock: the busy answer while a session is live, else the session.
  ClientOutcome LetIn(const vqString& shownName);
  void RefuseBusy(const vqString& shownName);
  // Hands the connection to AppGlobals::chatPeer and starts the session on it.
  ClientOutcome OpenSession(const vqString& shownName);
  // Sends the welcome and starts the receive thread on AppGlobals::chatPeer: 1 started, 0 not
  // (the caller then drops the pending session).
  int StartSession();
  // Takes the connection out of the handshake record (both handles -1 there).
  int32_t TakeHandshakeConnection();
  // Closes the handshake's connection (once).
  void CloseHandshake();

  SppcServerThread& server_;
  AppGlobals& app_;
  // The record of the caller being let in.
  PeerSession handshake_;
  int64_t firstFrameDeadlineMs_ = 0;
  int64_t deadlineMs_ = 0;
};

// Accepts chat partners on the listening socket (its own handle), one live session at a time
// (sessions/chat/chat_server*.cpp).
//
// A caller waits in the lobby until its first bytes come (or its first frame's deadline passes,
// and it is let go); then a caller thread lets it in. When the lobby or every caller thread is
// taken, a new caller is refused at once: its connection is closed, nobody queues behind another.
//
// One owner per descriptor: an accepted connection is handed from the socket to the lobby, from
// there to a caller thread, and from that to AppGlobals::chatPeer when its session starts;
// whoever holds it last closes it. A live session belongs to the receive thread; neither the
// server nor a caller touches it again.
class SppcServerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcServerThread(AppGlobals& app);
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
  // Both: every caller thread stopped and every waiting caller let go, no client counted any
  // more, the listening socket closed, and a connection still held by a session that never started
  // closed. A live session is left to its receive thread: `connected` is cleared only when no
  // receive run holds the line.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  friend class SppcCallerThread;

  // Takes the connection just accepted into the lobby, or refuses it at once when the lobby is
  // full.
  void TakeCaller();
  // A caller in the lobby sent its first bytes: a caller thread lets it in, or it is refused at
  // once when every caller thread is taken.
  void LetCallerIn(int32_t handle, const vqString& address, int port, int64_t firstFrameDeadlineMs,
                   int64_t deadlineMs);
  // A caller in the lobby sent nothing by its first frame's deadline: it is let go.
  void DropSilentCaller(int32_t handle, const vqString& address, int port);
  // Closes `handle` of a caller refused because the server is full, and reports it.
  void RefuseFull(int32_t handle, const vqString& address, int port, const char* why);
  // Stops every caller run and lets every waiting caller go.
  void StopCallers();

  // ---- Shared with the caller threads ----
  // Whether a session is live: `connected` is set, or the last session's receive run has not
  // ended (it is waited for a moment once `connected` is clear: it is then past its last step).
  bool SessionLive();
  // Whether the receive thread's slot holds a run that has not ended (a session holds the line).
  bool ReceiveRunGoing();
  // The light after a client that did not get in: off, unless a session is live.
  void ShowFailedClientLight();
  // The lines and the light of a caller that did not get in.
  void ShowClientFailed();
  // Closes the connection the chat peer holds for a session that never started.
  void DropPendingSession();
  void EndServing();

  AppGlobals& app_;
  SessionObjects* objects_ = nullptr;
  CallerLobby lobby_;
  // The caller threads and the records of their runs; the server's run (and, once it has ended,
  // its hooks) alone starts, reaps and stops them.
  std::unique_ptr<SppcCallerThread> callers_[kMaxCallersLetIn];
  vqThreadRecord* callerRuns_[kMaxCallersLetIn] = {};
  // Lets one caller at a time find the line free and take it.
  vqMutex lineLock_;
  // Guards `sessionPending_` against the hooks: the chat peer holds a connection that no receive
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

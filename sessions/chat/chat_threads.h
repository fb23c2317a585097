// The chat line's threads: the server that accepts partners on the chat port and the caller
// threads that let them in, the client that connects to a host, and the receive thread of the
// live session. Each keeps the AppGlobals it was made for; SessionObjects holds one of each (the
// server its caller threads) for the whole run of the program.
//
// Hooks (OnFinish in the worker after Run, OnCancel on the stopper after the worker unwound) may
// use the thread's socket and run at most once per run; running one again changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/peer_session.h"
#include "sessions/chat/caller_lobby.h"
#include "sessions/chat/caller_places.h"
#include "sessions/chat/held_back_addresses.h"
#include "sessions/chat/unproven_callers.h"
#include "sessions/control/session_socket.h"
#include "support/threads/condition.h"
#include "support/threads/mutex.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

class SppcServerThread;

// The chat server's caller threads: each works on one caller's block at a time.
inline constexpr int kCallerThreads = 8;

// A caller thread of the chat server (sessions/chat/chat_caller.cpp). Its run lasts as long as the
// server's: it waits until the server hands it a caller whose block has come, works on that
// block, hands the caller back with its outcome and gives the server its notice, then waits
// again. One step of the authentication exchange is the work on a block; before the key is proven
// the caller then goes back to the lobby to await its next block. The step that opens the password
// certificate under the key proves it: the same thread then goes on with the rest of the caller's
// way in (the end of the exchange and the request, each wait bounded by the caller's deadline),
// then the session or its refusal (chat_server_session.cpp) under the server's line lock. So a
// stranger's bytes never hold a thread, and a caller that has proven the key keeps its thread to
// the end.
//
// Until the caller has proven the key what happens to it is held, not told: a caller that never
// proves it is told in full when it is the first after a quiet interval, else only counted by the
// server (UnprovenCallers). Once proven, what was held is told, its address is forgiven
// (HeldBackAddresses), and it is announced ("Established connection to ...").
//
// The caller's record (LobbyCaller) is the thread's from Hand until the server takes it back
// (TakeDone); the thread closes the connection in every end but an answered block or a session
// that took it. A stop closes the connection of the caller in hand.
class SppcCallerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcCallerThread(SppcServerThread& server);

  // What became of a caller.
  enum class Outcome {
    kAnswered,   // the block was answered: the caller awaits its next one
    kServed,     // proven, then a session, a refusal (busy, another key) or a failure told
    kFailed,     // the exchange failed before the key was proven: told in full, or counted
    kCancelled,  // the work was stopped
  };
  // Whether the thread holds no caller. The server's thread.
  bool Idle() const { return state_.load() == State::kIdle; }
  // Hands the thread `caller`, whose block has come. REQUIRES: the run goes and Idle(); the
  // server's thread.
  void Hand(std::unique_ptr<LobbyCaller> caller);
  // Once the work on the caller in hand has ended: true with its outcome and its id, and for
  // kAnswered its record (its answer's time set) in `*answered`; the thread is idle again. False
  // while it works or holds none. The server's thread (or its hooks once the run has stopped).
  bool TakeDone(Outcome* outcome, uint64_t* id, std::unique_ptr<LobbyCaller>* answered);

 protected:
  // Works on the callers handed to it until it is stopped; -1 then.
  int Run(vqThreadRecord* record) override;
  // Both close the connection of a caller still in hand.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  // Between the server and the thread: who holds the caller now.
  enum class State { kIdle, kHanded, kDone };
  Outcome Serve();
  // The exchange failed before the key was proven: told in full (what was held, then "SPPC auth
  // failed") when it is the first after a quiet interval, else counted.
  void LetGoUnproven();
  // The proven caller's way in after its proof: the end of the exchange, the request, then the
  // session or its refusal.
  Outcome LetProvenCallerIn();
  // Reads and checks the caller's request by the deadline: kAccepted for a 'C' (`*name` is its
  // sender name); kRefused for a caller that sealed it under another key (shown as such); else
  // kFailed or kCancelled.
  enum class RequestOutcome { kAccepted, kRefused, kFailed, kCancelled };
  RequestOutcome ReadRequest(vqString* name);
  // Under the server's line lock: the busy answer while a session is live, else the session.
  Outcome LetIn(const vqString& shownName);
  void RefuseBusy(const vqString& shownName);
  // Hands the connection to AppGlobals::chatPeer and starts the session on it.
  Outcome OpenSession(const vqString& shownName);
  // Sends the welcome and starts the receive thread on AppGlobals::chatPeer: 1 started, 0 not
  // (the caller then drops the pending session).
  int StartSession();
  // Takes the connection out of the caller's record and its handshake record (-1 there).
  int32_t TakeConnection();
  // Closes the caller's connection (once), in order (SocketCloseOrderly).
  void CloseConnection();

  SppcServerThread& server_;
  AppGlobals& app_;
  std::atomic<State> state_{State::kIdle};
  vqMutex handLock_;        // with `handed_`: the run's wait for a caller
  vqCondition handed_;
  std::unique_ptr<LobbyCaller> caller_;  // the thread's while kHanded, the server's otherwise
  Outcome outcome_ = Outcome::kCancelled;  // set before kDone
};

// Accepts chat partners on the listening socket (its own handle), one live session at a time
// (sessions/chat/chat_server*.cpp).
//
// Every caller holds a place from its admission until it proves the key or is let go. Who gets a
// place, who gives one up and whose block is worked on next is CallerPlaces' to decide: a caller
// is judged by its own progress (each block due within a grace that scales with its round trip),
// never by its address alone. Callers await their blocks in the lobby (CallerLobby), without a
// thread; a caller whose block has come waits there for a caller thread, which works on that one
// block. A caller awaiting a block past its key-proof deadline (fixed at its admission) is let go.
// An address whose callers keep failing on their own (HeldBackAddresses) is turned away at once
// while every place is taken. When every place is taken and no caller has stalled, the newcomer
// waits at the door, and the others wait in the system's queue of connections until it has a
// place.
// Every caller let go before proving the key is closed in order; the first after a quiet interval
// is told in full, in the words of its kind of failure (the exchange's, "Nothing sent by the
// first frame's deadline", or "SPPC connection refused" with the want of room, also in the
// conversation), and the light is put out unless a session is live; the callers that follow
// within the interval are counted and told together (UnprovenCallers).
//
// One owner per descriptor: an accepted connection is handed from the socket to the door, from
// there to the lobby, between the lobby and the caller threads, and from a caller thread to
// AppGlobals::chatPeer when its session starts; whoever holds it last closes it. A live session
// belongs to the receive thread; neither the server nor a caller touches it again.
class SppcServerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcServerThread(AppGlobals& app);
  ~SppcServerThread() override;
  AppGlobals& App() const { return app_; }
  // The session objects that hold this thread, where it starts each session's receive thread.
  // Set once by them before any run (a run never reads AppGlobals::sessions, which its owner may
  // be resetting); without them no session can start.
  void SetSessionObjects(SessionObjects* objects) { objects_ = objects; }
  // The places for callers before they prove the key: kMaxCallersHeld unless set (tests hold
  // fewer); each run holds fewer when the descriptor limit leaves less room. REQUIRES: no run.
  void SetPlaces(size_t places) { places_ = places; }

  // How OpenListenSocket waits between two bind attempts: `ms` milliseconds. Returns false to
  // give up the attempts (a stop). The GUI thread passes one that keeps its event loop turning.
  using BindPause = std::function<bool(int ms)>;

  // Opens the listening socket on `port` of every local address (or of `host`, when given: tests
  // listen on 127.0.0.1) with the system's usual backlog, after closing whatever the socket held.
  // A failed bind is tried again after `pause` (AppGlobals::waits.bindRetryPauseMs), five attempts
  // in all, with no pause after the last. Without `pause` the calling thread sleeps (a cancelled
  // worker stops trying at once). Returns 0 listening; -1 after the report "Cannot start SPPC
  // server" with "Error initializing socket library", "Error binding socket" or "Max connections
  // exceeded", and a red light.
  // REQUIRES: no run of this thread (the GUI thread, before it starts the run).
  int OpenListenSocket(int port, const char* host = nullptr, const BindPause& pause = nullptr);

 protected:
  // Accepts every waiting partner at each wake-up until five accepts in a row have failed (-1). A
  // stop wakes the wait and the run returns at once, without a word.
  int Run(vqThreadRecord* record) override;
  // Both: every caller thread stopped and every caller let go, no client counted any more, the
  // listening socket closed, and a connection still held by a session that never started
  // closed. A live session is left to its receive thread: `connected` is cleared only when no
  // receive run holds the line.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  friend class SppcCallerThread;
  struct RunState;

  // Why a caller was let go before it proved the key, for its words when it is told in full.
  enum class LetGoWhy {
    kSilent,    // nothing came by its key-proof deadline
    kTimedOut,  // its next block did not come by then (the exchange's words are held)
    kNoPlace,   // it gave its place to a newcomer ("Too many callers waiting to be let in")
    kHeldBack,  // its address is held back and every place is taken ("Address held back ...")
  };

  // "Could not start chat server" (the conversation and a report); -1.
  int CannotServe();
  // Takes newcomers: the one at the door first, then those the listener has, one batch at most.
  // -1 when an accept failed before any was taken.
  int TakeNewcomers(RunState& run);
  // Offers `run.door` a place; false when it must wait at the door.
  bool Admit(RunState& run);
  // The caller's handshake record and its exchange, bound by its deadlines.
  void StartExchange(LobbyCaller& caller);
  // A newcomer, accepted from the listener, for the door.
  std::unique_ptr<LobbyCaller> Accepted(RunState& run);
  // Hands the callers whose blocks have come to idle caller threads, in CallerPlaces' order.
  void StartWork(RunState& run);
  // Starts the caller threads' runs that do not go yet; false when none goes.
  bool StartCallerThreads();
  // Reaps the caller runs that have ended and takes back the callers they answered.
  void ReapCallers(RunState& run);
  // Lets go the callers awaiting a block past their key-proof deadline, in the words of their
  // kind: nothing sent at all, or the wait of their step.
  void ExpireCallers(RunState& run);
  // How long the wait may last: until the next deadline, the next count of callers let go is
  // due, or a caller may have stalled for the one at the door; -1 without such a bound.
  int NextWakeMs(const RunState& run) const;
  // Closes `caller`'s connection in order, then TellLetGo.
  void LetGo(LobbyCaller& caller, LetGoWhy why);
  // A caller let go before proving the key: told in full (what is held, then the words of `why`)
  // when it is the first after a quiet interval, else counted; `held` is empty afterwards.
  void TellLetGo(const vqString& address, int port, HeldReports& held, LetGoWhy why);
  // Notes why `id` left its place (CallerPlaces::Leave with the hold-back times).
  void Leave(RunState& run, uint64_t id, CallerLeaves why);
  // Stops every caller run and lets every caller go.
  void StopCallers();

  // ---- Shared with the caller threads ----
  // Whether a session is live: `connected` is set, or the last session's receive run has not
  // ended (it is waited for a moment once `connected` is clear: it is then past its last step).
  bool SessionLive();
  // Whether the receive thread's slot holds a run that has not ended (a session holds the line).
  bool ReceiveRunGoing();
  // The light after a client that did not get in: off, unless a session is live. Decided under
  // the line lock, with the session: never off after a new session turned it on.
  // REQUIRES: the caller does not hold lineLock_.
  void ShowFailedClientLight();
  // "Established connection to" `address` in the conversation: a caller taken in (any thread).
  void SayEstablished(const vqString& address);
  // A caller let go before it proved the key (any thread): when it is the first after a quiet
  // interval, announces it and tells what is held of it, and returns true (the words of its
  // failure are to follow); else only counts it and returns false. `held` is empty afterwards.
  bool TellHeldIfFirst(const vqString& address, HeldReports& held);
  // Tells the callers counted (the conversation and a report): those due, or with `all` every one
  // not told yet.
  void TellUnproven(int lockFlag, bool all);
  // The lines and the light of a caller that did not get in.
  void ShowClientFailed();
  // Closes the connection the chat peer holds for a session that never started.
  void DropPendingSession();
  void EndServing(int lockFlag);

  AppGlobals& app_;
  SessionObjects* objects_ = nullptr;
  size_t places_ = kMaxCallersHeld;
  // The lobby lives for the thread's life: the hooks close what a run left in it.
  CallerLobby lobby_;
  std::unique_ptr<LobbyCaller> door_;  // the newcomer waiting for a place, the run's
  UnprovenCallers unproven_;
  HeldBackAddresses heldBack_;
  // Signalled by each caller run that ends (an eventfd; the lobby's wait watches it).
  int notice_ = -1;
  // The caller threads and the records of their runs; the server's run (and, once it has ended,
  // its hooks) alone starts, reaps and stops them.
  std::unique_ptr<SppcCallerThread> callers_[kCallerThreads];
  vqThreadRecord* callerRuns_[kCallerThreads] = {};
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

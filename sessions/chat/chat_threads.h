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
#include "sessions/chat/caller_shares.h"
#include "sessions/chat/held_back_addresses.h"
#include "sessions/chat/unproven_callers.h"
#include "sessions/control/session_socket.h"
#include "support/threads/mutex.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

class SppcServerThread;

// The chat server lets in up to this many callers at once, each on a caller thread of its own.
inline constexpr int kMaxCallersLetIn = 8;

// The chat server holds up to this many callers before they prove the key, in its lobby and on
// its caller threads together: 64 waiting and one on each thread.
inline constexpr size_t kMaxCallersHeld = 72;

// One caller being let in (sessions/chat/chat_caller.cpp): the authentication and the request on
// a connection the server accepted, then the session, or its refusal. Every wait is bounded by the
// caller's own deadlines, so a slow caller holds nobody but itself. The first caller to ask while
// no session is live gets the session; the server's line lock lets one caller at a time decide.
//
// Until the caller has proven the key (its password certificate opened) what happens to it is
// held, not told: a caller that never proves it is told in full when it is the first after a quiet
// interval, else only counted by the server (UnprovenCallers); and the server may take its place
// for another caller (TakePlace; CallerShares says when). Once proven, what was held is told, its
// address is forgiven (HeldBackAddresses), and the caller keeps its place to the end of its way
// in.
//
// The caller's handshake record owns its connection until the session takes it (it moves to
// AppGlobals::chatPeer) or the caller is refused; whoever holds it last closes it.
class SppcCallerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcCallerThread(SppcServerThread& server);

  // Hands the thread `caller` from the lobby, with its connection and what is held of it: it must
  // prove the key by its key-proof deadline, its way in must be over by its deadline.
  // REQUIRES: no run of this thread; before each run.
  void Prepare(WaitingCaller caller);

  // Whether the caller has not proven the key and still has its place. Any thread.
  bool Unproven() const { return keyState_.load() == kKeyUnproven; }
  // How long, at `nowMs`, the run has been waiting for the caller's next bytes while the key is
  // not proven; -1 when it is not waiting or the key is proven. Any thread.
  int64_t StalledMs(int64_t nowMs) const;
  // Takes the caller's place: true when it had not proven the key (it never goes past that proof
  // now; stop the run next), false when it has. Any thread.
  bool TakePlace();

 protected:
  // 0 when the caller was served (a session started, or it was refused: busy, another key); -1
  // when it failed (shown as a chat session that was not started), never proved the key (told
  // so in full, or only counted) or the run was stopped.
  int Run(vqThreadRecord* record) override;
  // Both close the connection unless the session took it.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  // Takes the connection back from a run that did not start, and tells what is held of a caller
  // whose place it took.
  friend class SppcServerThread;
  // What became of the caller.
  enum class ClientOutcome {
    kDone,       // served: a session started, or the caller was refused (busy, another key)
    kFailed,     // it failed before a session (shown as a chat session that was not started)
    kLetGo,      // it never proved the key and was counted
    kCancelled,  // the run was stopped meanwhile
  };
  // The caller's state as to the key; the run and the server move it on, each only from kUnproven.
  enum KeyState : int { kKeyUnproven, kKeyProven, kPlaceGone };
  ClientOutcome ServeClient();
  // The password certificate opened: the caller keeps its place (false when it was taken), its
  // address is forgiven, and it is announced ("Established connection to ..."; the exchange then
  // tells what it held).
  bool KeyProven();
  // The exchange ended before the key was proven: kFailed when the caller is told in full (what
  // was held, then "SPPC auth failed"), kLetGo when it was counted or its place was taken.
  ClientOutcome LetGoUnproven();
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
  // Closes the handshake's connection (once), in order (SocketCloseOrderly).
  void CloseHandshake();

  SppcServerThread& server_;
  AppGlobals& app_;
  // The record of the caller being let in.
  PeerSession handshake_;
  // Set by Prepare, for the run and the server alike.
  vqString address_;
  std::string shareKey_;
  int port_ = 0;
  uint64_t order_ = 0;
  HeldReports held_;  // what happened to the caller while the key was not proven
  int64_t keyProofDeadlineMs_ = 0;
  int64_t deadlineMs_ = 0;
  std::atomic<int> keyState_{kKeyUnproven};
  std::atomic<int64_t> waitingSinceMs_{0};  // the exchange's current wait, see CscrAcceptOptions
};

// Accepts chat partners on the listening socket (its own handle), one live session at a time
// (sessions/chat/chat_server*.cpp).
//
// A caller waits in the lobby until its first bytes come, then in line for a caller thread, which
// lets it in; a caller that has not proven the key by its key-proof deadline, fixed at its accept,
// is let go wherever it is. Up to kMaxCallersHeld callers are held before they prove the key, and
// these places and the caller threads are shared out by address (CallerShares): when places or
// threads run short, the address that holds the most gives way, so that a crowd from other
// addresses cannot keep the partner out; callers from one address share what it holds. An address
// whose callers keep being let go before they prove the key is held back (HeldBackAddresses):
// while every place is taken, its newcomers are closed at once instead of taking one. A wake-up
// accepts at most one batch of callers, and no caller gives its place to a newcomer of the batch
// it came in, before its bytes had a chance to be read.
// Every caller let go before proving the key is closed in order; the first after a quiet interval
// is told in full, in the words of its kind of failure (the exchange's, "Nothing sent by the
// first frame's deadline", or "SPPC connection refused" with the want of room, also in the
// conversation), and the light is put out unless a session is live; the callers that follow
// within the interval are counted and told together (UnprovenCallers).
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
  // stop wakes the accept (or any other wait) and the run returns at once, without a word.
  int Run(vqThreadRecord* record) override;
  // Both: every caller thread stopped and every waiting caller let go, no client counted any
  // more, the listening socket closed, and a connection still held by a session that never started
  // closed. A live session is left to its receive thread: `connected` is cleared only when no
  // receive run holds the line.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  friend class SppcCallerThread;

  // Takes the connections waiting, one batch at most: the count taken, or -1 when an accept failed
  // first.
  int AcceptWaiting();
  // Takes the connection just accepted into the lobby, making room as the class says.
  void TakeCaller();
  // Makes a place for `newcomer` when every place is taken; false when there is none for it (it
  // was let go).
  bool MakePlaceFor(WaitingCaller& newcomer);
  // Starts the callers in line on caller threads, free ones or taken from other callers, as
  // CallerShares says.
  void LetCallersIn();
  // Starts one caller in line on a caller thread, as LetCallersIn does. False when none started.
  bool LetNextCallerIn();
  // Starts the caller accepted as the `order`-th on the free thread `slot`. False when the run did
  // not start (the caller was let go).
  bool StartCaller(int slot, uint64_t order);
  // Reaps the caller runs that have ended.
  void ReapCallers();
  // A caller thread whose run has ended; -1 if none.
  int FreeCallerSlot();
  // The callers held before they proved the key, as CallerShares sees them.
  CallerShares Shares() const;
  size_t HeldCount() const;
  // How long the lobby's wait may last: until the next count of callers let go is due, a short
  // while when callers are in line for a thread, a second while caller runs go on (they may count
  // callers meanwhile); -1 without such a bound.
  int NextWakeMs() const;
  // Why a caller was let go before it proved the key, for its words when it is told in full.
  enum class LetGoWhy {
    kSilent,    // nothing came by its key-proof deadline
    kNoThread,  // no caller thread for it ("Too many callers being let in")
    kNoPlace,   // no place for it ("Too many callers waiting to be let in")
    kHeldBack,  // its address is held back and every place is taken ("Address held back ...")
  };
  // Closes `caller`'s connection in order, then TellLetGo.
  void LetGo(WaitingCaller& caller, LetGoWhy why);
  // Lets `held` go for want of room: out of the lobby, or its run stopped. False when it keeps
  // its place (it proved the key meanwhile, or its run would not stop).
  bool LetGoHeld(const HeldCaller& held, LetGoWhy why);
  // Stops the run on `slot`, whose caller has not proven the key, and tells of it as LetGo does.
  // False as LetGoHeld.
  bool StopUnprovenRun(int slot, LetGoWhy why);
  // A caller let go before proving the key: told in full (what is held, then the words of `why`)
  // when it is the first after a quiet interval, else counted; `held` is empty afterwards.
  void TellLetGo(const vqString& address, int port, HeldReports& held, LetGoWhy why);
  // Stops every caller run and lets every waiting caller go.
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
  // A caller let go before it proved the key (any thread): notes it against its address
  // (HeldBackAddresses); when it is the first after a quiet interval, announces it and tells what
  // is held of it, and returns true (the words of its failure are to follow); else only counts it
  // and returns false. `held` is empty afterwards.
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
  CallerLobby lobby_;
  UnprovenCallers unproven_;
  HeldBackAddresses heldBack_;
  uint64_t callersAccepted_ = 0;  // the run's: the order of the last caller accepted
  uint64_t batch_ = 0;            // the run's: the accept batch under way, or the last one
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

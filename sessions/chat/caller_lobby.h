// CallerLobby: the callers the chat server holds before they prove the key and that no caller
// thread works on now, and the one wait in which the server watches all of them, its listening
// socket and its notice of caller runs that ended.
//
// A caller in the lobby awaits its next block of the exchange, or has it and waits for a caller
// thread. The lobby watches only those that await a block, and only for the whole block: the
// socket's low-water mark (SocketSetReceiveLowWater) is the 20 bytes of a header, then, once the
// header has come and announces data the next step reads, the header and that data. So the
// kernel keeps a block that trickles in until it is whole, and no thread waits on a caller's
// bytes. A block that has come, an end of stream or an error makes the caller's block "come": it
// is no longer watched, and the step that reads it tells what it was.
//
// Thread safety: the server's run, then its hooks once the run has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/held_reports.h"
#include "app/peer_session.h"
#include "sessions/control/cscr.h"
#include "support/platform/socket_watch.h"
#include "support/text/vq_string.h"

// One caller held before it proved the key. It stays at one address from its accept to its end
// (its exchange keeps pointers into it), handed between the lobby and a caller thread.
struct LobbyCaller {
  uint64_t id = 0;       // the server's order of accepts; its id in CallerPlaces
  int32_t handle = -1;   // the connection, while neither the handshake record nor a session has it
  vqString address;
  std::string shareKey;  // what its address counts for (ShareKey)
  int port = 0;
  int64_t keyProofDeadlineMs = 0;  // MonotonicClockMs() times: the key proven by then, or let go
  int64_t deadlineMs = 0;          // the whole way in
  int64_t answeredMs = 0;          // the host's last answer (its admission, at first)
  int64_t blockCameMs = 0;         // its last block came
  int64_t lastResponseMs = 0;      // from the host's answer before it until that block came
  uint32_t lowWater = 0;           // while watched: the bytes its socket waits for; 0: unwatched
  // What happened to it so far ("Established SPPC connection" at its accept), told once it is
  // known whether it is told in full or only counted (UnprovenCallers).
  HeldReports held;
  // The handshake record and the exchange on it (made when it is admitted; the exchange refers to
  // the record, so it goes first).
  std::unique_ptr<PeerSession> peer;
  std::unique_ptr<CscrAcceptor> exchange;
};

// What one wait found.
struct LobbyEvents {
  bool listenerReady = false;
  bool noticeReady = false;
  // The callers whose awaited block came (or whose connection ended), no longer watched.
  std::vector<uint64_t> blocksCame;
};

class CallerLobby {
 public:
  CallerLobby() = default;
  // CloseAll().
  ~CallerLobby();
  CallerLobby(const CallerLobby&) = delete;
  CallerLobby& operator=(const CallerLobby&) = delete;

  // Watches `listener` (while WatchListener says so) and `notice` besides the callers. False when
  // the system gave no watch.
  bool Open(int listener, int notice);
  // Whether newcomers are watched for: not while one waits at the server's door.
  void WatchListener(bool on);

  size_t Count() const { return callers_.size(); }
  // Takes `caller` (and its connection) in, awaiting its next block. Not watched when the system
  // refused: its block then counts as come (its step tells what the connection says).
  void Add(std::unique_ptr<LobbyCaller> caller);
  // The caller `id`, out of the lobby with its connection; null when it is not here.
  std::unique_ptr<LobbyCaller> Take(uint64_t id);
  // The caller `id` while it is here; null otherwise.
  LobbyCaller* Find(uint64_t id);
  // The block `id` awaits counts as come (its time ran out): it is no longer watched.
  void CountAsCome(uint64_t id);

  // Waits until a watched socket is ready or `wakeMs` milliseconds pass (negative: no bound), and
  // fills `*events` (emptied first). False, with nothing in `*events`, when the calling worker is
  // cancelled or the wait itself failed.
  bool Wait(int wakeMs, LobbyEvents* events);

  // Closes every caller's connection; the lobby is empty afterwards.
  void CloseAll();

 private:
  // Whether `caller`'s awaited block has all come (or its connection ended); when only the header
  // has come, raises the low-water mark to the whole block and says no.
  bool BlockHasCome(LobbyCaller& caller);
  // Watches `caller` for `lowWater` bytes (its first watch, or a higher mark).
  void Watch(LobbyCaller& caller, uint32_t lowWater);
  // Stops watching `caller`, its low-water mark back to one byte.
  void Unwatch(LobbyCaller& caller);

  SocketWatch watch_;
  int listener_ = -1;
  bool listenerWatched_ = false;
  std::unordered_map<uint64_t, std::unique_ptr<LobbyCaller>> callers_;
  std::vector<uint64_t> cameOutsideWait_;  // blocks found come while adding
};

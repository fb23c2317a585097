// ChatroomServer: a chatroom server for tests, written from what the chatroom client expects of
// one, on 127.0.0.1. It runs the program's own session calls (the accepting side of the
// authentication exchange with a user check, the sealing core, the socket block layer), so it
// shows that our client talks to a server made of the same wire pieces; the bytes themselves are
// pinned by the format tests of those pieces.
//
// One connection, in order:
//   1. the client's log-on frame: a header alone of kind 'N','V' (anything else: closed);
//   2. the banner packet (1500 bytes: authentication mode at byte 1, NUL-terminated text at 3);
//   3. the authentication exchange, accepting side: an unknown name is refused with 'B', an
//      account's answer ('d', 'u', 'L') is sent instead of 'W', else the password certificate is
//      checked under that account's password;
//   4. the welcome ('W', or 'B' when set) from the room name, its text sealed under the member's
//      password;
//   5. the UP record as a 1781-byte data block with the cleared values (or a control frame 'L').
// Then the member is in the room: each 'S' line is relayed to every other member, sealed under
// that member's password, with the authenticated name as its sender; 's' is answered with a
// sealed list of the members; 'D' ends the member's connection. The sender name of every header
// received after the log-on is recorded. 'a' and 'D' are pushed on demand.
//
// Fault switches make it depart from that at one step; `answerStats` false leaves every 's'
// unanswered.
//
// Thread safety: every member function may be called from any thread; the server runs one thread
// to accept and one per connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "support/net/socket.h"

// Where a fault strikes: the message the server sends at that step.
enum class RoomStep { kNone, kBanner, kAuth, kWelcome, kUpRecord };

enum class RoomFault {
  kNone,
  kSilent,         // nothing more is sent; the connection stays open until the client goes
  kCloseMidFrame,  // a frame header and half of what it announces, then the connection closes
  kHold,           // the step waits until ReleaseHold (or Stop), then goes on as usual
};

struct RoomServerSettings {
  std::string roomName = "QuorinRoom";  // sender of the welcome, the admin messages, the stats
  std::string bannerText = "Authorised members only.\r\nBe kind.\r\n";
  std::string welcomeText = "Welcome to the room";
  char welcomeLetter = 'W';          // 'B': the busy answer (the log-on goes on)
  uint32_t bannerLength = 1500;      // the banner frame's length (and bytes sent)
  bool bannerWithoutNul = false;     // the text fills bytes 3..1499 with no NUL
  uint8_t authMode = 3;              // byte 1 of the banner packet
  uint32_t upLength = 1781;          // 1782: one zero byte more than the record
  bool upClosed = false;             // a control frame 'L' in place of the UP record
  bool upBadSignature = false;       // the record's first field is not 65278
  RoomStep faultStep = RoomStep::kNone;
  RoomFault fault = RoomFault::kNone;
  int waitSeconds = 10;              // each wait for the client during the log-on
  int sealMode = 3;                  // of every block the server seals
  bool answerStats = true;           // false: a member's 's' request is never answered
};

class ChatroomServer {
 public:
  explicit ChatroomServer(RoomServerSettings settings = {});
  // Stop.
  ~ChatroomServer();
  ChatroomServer(const ChatroomServer&) = delete;
  ChatroomServer& operator=(const ChatroomServer&) = delete;

  // `answer` 0 lets the account in; 'd', 'u' or 'L' is the answer to its user name.
  void AddAccount(const std::string& name, const std::string& password, char answer = 0);

  // Listens on 127.0.0.1 and `port` (0: a free one). False when it cannot.
  bool Start(int port = 0);
  int Port() const { return port_; }
  // Shuts every connection and the listener down and waits for the server's threads.
  void Stop();

  // ---- Pushes (true when every message went out) ----
  bool PushAdmin(const std::string& text);  // an 'a' message to every member
  bool PushDisconnect(const std::string& member);  // a 'D' to one member

  // ---- What the server saw ----
  std::vector<std::string> Members() const;
  // Waits until exactly `count` members are in the room.
  bool WaitForMembers(size_t count, int limitMs = 20000) const;
  // The sender names of the headers `member` sent after the log-on, in order.
  std::vector<std::string> SenderNames(const std::string& member) const;
  // The letters of those headers, in order.
  std::string Letters(const std::string& member) const;
  // Connections accepted so far, and those still being served.
  int Accepted() const { return accepted_.load(); }
  int Open() const { return open_.load(); }
  // Waits until every served connection has ended.
  bool WaitForNoConnection(int limitMs = 20000) const;
  // With RoomFault::kHold: waits until a connection is held at the fault's step; lets every held
  // (and later) connection go on.
  bool WaitUntilHolding(int limitMs = 20000) const;
  void ReleaseHold();

 private:
  struct Account {
    std::string password;
    char answer = 0;
  };
  struct Member;

  void AcceptLoop();
  void Serve(int handle, int peerPort);
  // The steps of the log-on; false when the connection is to end.
  bool Fault(vqSocket& io, int handle, RoomStep step, uint32_t frameLength);
  bool SendBanner(vqSocket& io, int handle);
  bool SendWelcome(vqSocket& io, int handle, const std::string& password);
  bool SendUpRecord(vqSocket& io, int handle);
  void ServeMember(vqSocket& io, const std::shared_ptr<Member>& member);
  void Relay(const Member& from, const std::string& text);
  bool Answer(Member& member, char letter, const std::string& body);
  // Nothing is sent until the client goes or the server stops.
  void StaySilent(vqSocket& io, int handle);
  std::string StatsText() const;

  RoomServerSettings settings_;
  AppGlobals app_;  // for the accepting side's calls; no windows, no log
  vqSocket listener_;
  int port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};

  mutable std::mutex lock_;  // guards everything below
  mutable std::condition_variable changed_;
  std::map<std::string, Account> accounts_;
  std::vector<std::thread> connections_;
  std::set<int> handles_;  // connections being served, shut down by Stop
  std::vector<std::shared_ptr<Member>> members_;
  std::map<std::string, std::vector<std::string>> senderNames_;
  std::map<std::string, std::string> letters_;
  bool holding_ = false;   // a connection waits at the held step
  bool released_ = false;  // ReleaseHold was called
};

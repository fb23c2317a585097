// The chatroom client's thread: logs on to a chatroom server and hands the connection to the live
// session's receive thread. Its hooks follow the rules of sessions/chat/chat_threads.h.
#pragma once

#include <functional>
#include <mutex>

#include "sessions/control/session_socket.h"
#include "support/threads/thread.h"

class AppGlobals;
class SessionObjects;

// Run logs on to AppGlobals::roomServer and roomPort with the chatroom account (roomUserName and
// the password sealed in roomPassword, which is also the session key): connect, the log-on frame,
// the banner, the authentication exchange, the welcome, the UP record (kept in
// SessionObjects::roomUpRecord); then AppGlobals::screenName becomes the room user name, the
// connection goes to AppGlobals::chatPeer, hosting is cleared, connected and chatRoomMode are set
// and the receive thread runs the session.
// Run's result (the record's exit value, which the chatroom dialog reads): 0 when the session
// runs; -1 on any failure, after its reports and Event Window lines. Every failure closes the
// connection and leaves both of the chat peer's handles -1, connected and chatRoomMode 0, and the
// screen name as it was.
class SppcrClientThread : public vqThread, public SessionSocket {
 public:
  explicit SppcrClientThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }
  // The session objects that hold this thread: where the UP record is kept and the session's
  // receive thread starts. Set once by them before any run (a run never reads
  // AppGlobals::sessions, which its owner may be resetting); without them no session can start.
  void SetSessionObjects(SessionObjects* objects) { objects_ = objects; }
  // True once the current (or last) run handed its connection to a live session: the run did its
  // work, whatever a stop does to it afterwards. Any thread.
  bool HandedOver();

  // A test's seam: when set, the run calls it right after the hand-over (the program leaves it
  // empty). Set while no run goes.
  std::function<void()> afterHandOver;

 protected:
  int Run(vqThreadRecord* record) override;
  // A stop during the log-on closes the connection and sets both of the chat peer's handles to
  // -1, unless the connection was already handed to the session (whose end closes it).
  void OnCancel(vqThreadRecord* record) override;

 private:
  int LogOn();
  // Closes the connection (not yet handed over), sets the chat peer's handles to -1; returns -1.
  int Drop();
  // The connection to the session and the receive thread started; 0, or -1 after Drop. A stop
  // that came before the hand-over is obeyed: nothing is handed over then.
  int StartSession();

  AppGlobals& app_;
  SessionObjects* objects_ = nullptr;
  std::mutex handOverLock_;  // the hand-over and OnCancel exclude each other
  bool handedOver_ = false;  // under handOverLock_
};

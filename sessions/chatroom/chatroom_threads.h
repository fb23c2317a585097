// The chatroom client's thread: logs on to a chatroom server and hands the connection to the live
// session's receive thread. Its hooks follow the rules of sessions/chat/chat_threads.h.
#pragma once

#include "sessions/control/session_socket.h"
#include "support/threads/thread.h"

class AppGlobals;

class SppcrClientThread : public vqThread, public SessionSocket {
 public:
  explicit SppcrClientThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }

 protected:
  int Run(vqThreadRecord* record) override;
  // A stop during the log-on closes the thread's own socket, which holds nothing once the
  // connection was handed to the session.
  void OnCancel(vqThreadRecord* record) override;

 private:
  AppGlobals& app_;
};

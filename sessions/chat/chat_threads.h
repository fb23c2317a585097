// The chat line's threads: the server that accepts partners on the chat port, the client that
// connects to a host, and the receive thread of the live session. Each keeps the AppGlobals it
// was made for; SessionObjects holds one of each for the whole run of the program.
//
// Hooks (OnFinish in the worker after Run, OnCancel on the stopper after the worker unwound) may
// use the thread's socket and run at most once per run; running one again changes nothing.
#pragma once

#include "sessions/control/session_socket.h"
#include "support/threads/thread.h"

class AppGlobals;

// Accepts chat partners on the listening socket (its own handle), one live session at a time.
class SppcServerThread : public vqThread, public SessionSocket {
 public:
  explicit SppcServerThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }

 protected:
  int Run(vqThreadRecord* record) override;
  // Both: no session and no client any more, and the listening socket closed.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  void EndServing();
  AppGlobals& app_;
};

// Connects to a chat host and hands the connection to the live session.
class SppcClientThread : public vqThread, public SessionSocket {
 public:
  explicit SppcClientThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }

 protected:
  int Run(vqThreadRecord* record) override;
  // A stop during the connect or the handshake closes the thread's own socket, which holds
  // nothing once the connection was handed to the session.
  void OnCancel(vqThreadRecord* record) override;

 private:
  AppGlobals& app_;
};

// The receive loop of the live chat or chatroom session, on AppGlobals::chatPeer's connection
// (sessions/chat/receive_thread.cpp). Run: 0 when the session was ended (the stop, or the partner
// sent 'B' or 'D'); -1 when the connection failed or the partner sent what cannot be accepted.
class SppcTkThread : public vqThread, public SessionSocket {
 public:
  explicit SppcTkThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }

 protected:
  int Run(vqThreadRecord* record) override;
  // Both end the session once (EndChatSession): the partner is told with a 'D' while the
  // connection is still open, then it is closed and the session flags are cleared.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  AppGlobals& app_;
};

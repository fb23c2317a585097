// The file-transfer threads: the server on the chat port + 1 (on the side that hosts the chat
// line) and the process thread that asks for a transfer and runs it. Their hooks follow the rules
// of sessions/chat/chat_threads.h; each ends one level of the busy gauge.
#pragma once

#include "sessions/control/session_socket.h"
#include "support/threads/thread.h"

class AppGlobals;

class SppftServerThread : public vqThread, public SessionSocket {
 public:
  explicit SppftServerThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }

 protected:
  int Run(vqThreadRecord* record) override;
  // Both: the accepted and the listening socket closed, one busy level ended, no transfer in
  // progress and none being sent.
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  void EndTransfer();
  AppGlobals& app_;
};

class SppftProcessThread : public vqThread, public SessionSocket {
 public:
  explicit SppftProcessThread(AppGlobals& app) : app_(app) {}
  AppGlobals& App() const { return app_; }

 protected:
  int Run(vqThreadRecord* record) override;
  // Both: the socket closed, one busy level ended, no transfer in progress; the sending state is
  // cleared only when not hosting (the file server of the hosting side still runs the transfer).
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  void EndTransfer();
  AppGlobals& app_;
};

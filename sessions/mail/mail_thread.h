// The invitation mail thread: one SMTP dialogue per run, on its own client connection. It has no
// session socket. Its hooks follow the rules of sessions/chat/chat_threads.h.
#pragma once

#include "support/net/smtp_client.h"
#include "support/threads/thread.h"

class AppGlobals;

// How long the mail client waits for each server reply.
inline constexpr int kMailReplyTimeoutSeconds = 60;

class SendmailThread : public vqThread {
 public:
  explicit SendmailThread(AppGlobals& app);
  AppGlobals& App() const { return app_; }

  vqSmtpClient smtp;  // the connection of the running mail; closed by both hooks

 protected:
  int Run(vqThreadRecord* record) override;
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  AppGlobals& app_;
};

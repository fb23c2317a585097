// The invitation mail thread: one SMTP dialogue per run (greeting, HELO or EHLO with AUTH LOGIN,
// one message, QUIT) on its own client connection. It has no session socket.
//
// Every step and every server reply line is shown in the event window and most are reported;
// a failed step ends the run with "SMTP error" (see CheckSmtpError) and no QUIT.
//
// Thread rules: Run copies what it needs of AppGlobals when it starts, so the Invitation panel may
// change its fields afterwards. A stop (StopSendmailThread) cancels the run: every wait of the
// client then returns at once, the run ends without showing or reporting anything more, and
// OnCancel closes the connection on the stopping thread. Hooks follow the rules of
// sessions/chat/chat_threads.h; closing a closed client does nothing.
#pragma once

#include "support/net/smtp_client.h"
#include "support/text/vq_string.h"
#include "support/threads/thread.h"

class AppGlobals;

// How long the mail client waits for each server reply until a run sets the configured wait.
inline constexpr int kMailReplyTimeoutSeconds = 60;

class SendmailThread : public vqThread {
 public:
  explicit SendmailThread(AppGlobals& app);
  AppGlobals& App() const { return app_; }

  // After a client step that gave `result`: 1 when it is kNoError. Otherwise reports "SMTP error"
  // with the code's text, shows the text, shows and reports the server's last reply lines when there
  // are any, closes the connection and returns 0. A run being cancelled gets 0 without any of it.
  // The run's thread only.
  int CheckSmtpError(vqSocketError result);

  vqSmtpClient smtp;  // the connection of the running mail; closed by both hooks

 protected:
  // Sends one invitation: 0 sent, -1 failed (the failure was shown and reported).
  int Run(vqThreadRecord* record) override;
  void OnFinish(vqThreadRecord* record) override;
  void OnCancel(vqThreadRecord* record) override;

 private:
  struct Settings;  // what a run copies of AppGlobals when it starts

  // EHLO with `name`, then AUTH LOGIN with the encoded account. 0, or -1 after the failure was
  // shown and reported.
  int LogIn(const Settings& mail, const vqString& name);
  // The dotted address of the connection's own end; empty when it cannot be read.
  vqString LocalAddress();
  // The failure of a message that cannot be sent as given (a line break in an address or the
  // subject would start a command or header line of its own); nothing is sent. Returns -1.
  int RefuseLineBreak();

  // Show: one line of the event window. Report: one report line (worker lock flag). Neither does
  // anything once the run is being cancelled.
  void Show(const char* text);
  void ShowAndReport(const char* text);
  // Reports "SMTP error" with `text` and shows `text`.
  void ShowFailure(const char* text);
  // Shows and reports every line of the server's last reply.
  void ShowAndReportReply();

  AppGlobals& app_;
};

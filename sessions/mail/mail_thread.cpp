/*
 * Sends one mail over SMTP. Run copies the settings, refuses line breaks, connects, greets, logs
 * in if asked to, sends and quits, leaving at the first step that fails. The results of the
 * client's steps pass through CheckSmtpError, which turns an error into shown and reported text
 * and closes the connection. Output goes through helpers that fall silent once the thread is
 * cancelled, so the steps in Run need no cancel test of their own.
 */
#include "sessions/mail/mail_thread.h"

#include <cstring>
#include <memory>

#include "app/app_globals.h"
#include "app/report.h"
#include "app/window_services.h"
#include "sessions/mail/mail_names.h"
#include "support/platform/socket_io.h"
#include "support/platform/wipe_secret.h"
#include "support/text/base64.h"
#include "support/text/wipe_on_exit.h"
#include "support/threads/cancellation.h"

namespace {

bool HasLineBreak(const vqString& text) { return strpbrk(text.c_str(), "\r\n") != nullptr; }

// The Base64 form of a credential, wiped before its block is given back.
class EncodedSecret {
 public:
  // The encoder may give back null, so IsValid must be asked before Text is used.
  explicit EncodedSecret(const vqString& text) : text_(UnescapeAndBase64(text.c_str())) {}
  ~EncodedSecret() {
    if (text_ != nullptr) WipeSecret(text_.get(), strlen(text_.get()));
  }
  // A copy is ruled out so that the one block holding the secret is the one the destructor wipes.
  EncodedSecret(const EncodedSecret&) = delete;
  EncodedSecret& operator=(const EncodedSecret&) = delete;

  bool IsValid() const { return text_ != nullptr; }
  const char* Text() const { return text_.get(); }

 private:
  std::unique_ptr<char[]> text_;
};

}  // namespace

struct SendmailThread::Settings {
  // Shared strings are read through CopyShared and numbers through atomic-style loads, one by one.
  // The members are initialized in the order they are declared below, not in the order of this
  // list.
  explicit Settings(const AppGlobals& app)
      : server(app.CopyShared(app.mailServer)),
        from(BracketAddress(app.CopyShared(app.returnAddress))),
        to(BracketAddress(app.CopyShared(app.inviteRecipient))),
        subject(app.CopyShared(app.inviteSubject)),
        body(app.CopyShared(app.inviteBody)),
        userName(app.CopyShared(app.smtpUserName)),
        password(app.CopyShared(app.smtpPassword)),
        userIpAddress(app.CopyShared(app.userIpAddress)),
        publicAddress(app.CopyShared(app.publicAddress)),
        port(app.mailPort.load()),
        timeoutSeconds(app.smtpTimeout.load()),
        authenticate(app.smtpAuth.load() != 0) {}

  vqString server;
  vqString from;  // in angle brackets
  vqString to;    // in angle brackets
  vqString subject;
  vqString body;
  vqString userName;
  vqString password;
  // Both wipes must stay declared after the strings they point to: members are destroyed in
  // reverse order, so a wipe runs while its string still exists.
  WipeOnExit userNameWipe{&userName};  // the account's copies are wiped before they are freed
  WipeOnExit passwordWipe{&password};
  vqString userIpAddress;
  vqString publicAddress;
  int port;
  int timeoutSeconds;
  bool authenticate;
};

SendmailThread::SendmailThread(AppGlobals& app) : app_(app) {
  smtp.SetReplyTimeout(kMailReplyTimeoutSeconds, 0);
}

int SendmailThread::Run(vqThreadRecord*) {
  const Settings mail(app_);
  // Checked before Connect, so a refused mail never opens a connection.
  if (HasLineBreak(mail.from) || HasLineBreak(mail.to) || HasLineBreak(mail.subject)) {
    return RefuseLineBreak();
  }
  // Set before Connect, so that the configured wait replaces the constructor's 60 seconds from the
  // first reply on.
  smtp.SetReplyTimeout(mail.timeoutSeconds, 0);

  Show("Connecting to mail server");
  if (!CheckSmtpError(smtp.Connect(mail.server.c_str(), mail.port))) return -1;
  ShowAndReportReply();

  // Must follow Connect, because LocalAddress reads the address from the open connection's handle.
  const vqString name = MailGreetingName(mail.authenticate, mail.userIpAddress,
                                         mail.publicAddress, mail.server, LocalAddress());
  if (mail.authenticate) {
    if (LogIn(mail, name) != 0) return -1;
  } else {
    if (!CheckSmtpError(smtp.Helo(name.c_str()))) return -1;
    ShowAndReportReply();
  }

  ShowAndReport("Sending message");
  const vqSocketError sent =
      smtp.SendMail(mail.to.c_str(), mail.from.c_str(), mail.subject.c_str(), mail.body.c_str());
  if (!CheckSmtpError(sent)) return -1;
  ShowAndReportReply();

  ShowAndReport("Disconnecting from the server");
  if (!CheckSmtpError(smtp.Quit())) return -1;
  ShowAndReportReply();

  ShowAndReport("Message sent");
  smtp.Close();
  return 0;
}

int SendmailThread::LogIn(const Settings& mail, const vqString& name) {
  Show("Logging into ESMTP mail server");
  if (!CheckSmtpError(smtp.Ehlo(name.c_str()))) return -1;
  ShowAndReportReply();

  // Both encoded forms are locals, so they are wiped on every return from here on, whether the
  // login succeeds or not.
  const EncodedSecret user(mail.userName);
  if (!user.IsValid()) {
    ShowAndReport("Error encoding SMTP username");
    // This exit does not go through CheckSmtpError and leaves the connection open; OnFinish closes
    // it.
    return -1;
  }
  const EncodedSecret password(mail.password);
  if (!password.IsValid()) {
    ShowAndReport("Error encoding SMTP password");
    return -1;
  }
  if (!CheckSmtpError(smtp.AuthLogin(user.Text(), password.Text()))) return -1;
  ShowAndReportReply();
  return 0;
}

int SendmailThread::CheckSmtpError(vqSocketError result) {
  if (result == vqSocketError::kNoError) return 1;
  // The stopper closes the connection once this run has ended; a stopped mail says nothing more.
  if (CurrentThreadCancelRequested()) return 0;
  ShowFailure(SocketErrorText(result));
  ShowAndReportReply();
  smtp.Close();
  return 0;
}

int SendmailThread::RefuseLineBreak() {
  // No client step has run here, so there is no result to pass on; the text of kBufferOverflow
  // stands in as the message the user sees.
  ShowFailure(SocketErrorText(vqSocketError::kBufferOverflow));
  return -1;
}

vqString SendmailThread::LocalAddress() {
  SocketAddress4 local{};
  if (!SocketLocalAddress(smtp.Handle(), &local)) return vqString();
  char dotted[kDottedAddressSize];
  FormatDottedAddress(local, dotted);
  return vqString(dotted);
}

void SendmailThread::Show(const char* text) {
  if (CurrentThreadCancelRequested()) return;
  // Without window services the line is dropped, and the mail goes on.
  if (WindowServices* windows = app_.Windows()) windows->AppendEventText(text);
}

void SendmailThread::ShowFailure(const char* text) {
  if (CurrentThreadCancelRequested()) return;
  Report(app_, kWorkerLock, "SMTP error", text);
  Show(text);
}

void SendmailThread::ShowAndReport(const char* text) {
  if (CurrentThreadCancelRequested()) return;
  Show(text);
  Report(app_, kWorkerLock, text);
}

void SendmailThread::ShowAndReportReply() {
  // A null or empty reply gives no lines, so this can follow any step, including one that failed
  // before the server answered.
  for (const vqString& line : ReplyLines(smtp.Reply())) ShowAndReport(line.c_str());
}

void SendmailThread::OnFinish(vqThreadRecord*) { smtp.Close(); }

void SendmailThread::OnCancel(vqThreadRecord*) { smtp.Close(); }

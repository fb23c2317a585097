#include "sessions/mail/mail_thread.h"

SendmailThread::SendmailThread(AppGlobals& app) : app_(app) {
  smtp.SetReplyTimeout(kMailReplyTimeoutSeconds, 0);
}

int SendmailThread::Run(vqThreadRecord*) { return -1; }

void SendmailThread::OnFinish(vqThreadRecord*) { smtp.Close(); }

void SendmailThread::OnCancel(vqThreadRecord*) { smtp.Close(); }

#include <chrono>

#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/wait_until.h"
#include "tests/sessions/mail/mail_test_helper.h"

MailRunner::MailRunner(int port) {
  // Comes first, so that the settings below replace the defaults.
  app.SetDefaults();
  app.windows = &windows;
  app.statusOutputEnabled = 1;
  app.mailServer = "127.0.0.1";
  app.mailPort = port;
  app.returnAddress = "alice@example.test";
  app.inviteRecipient = "<bob@example.test>";
  app.inviteSubject = "Quorin Invitation from alice";
  app.inviteBody = kInviteBody;
  app.smtpTimeout = 10;
  AttachSessionObjects(app);
}

bool MailRunner::Start() {
  SessionObjects& objects = *app.sessions;
  return StartThreadRun(objects, objects.sendmailThread, objects.sendmailThreadRecord) ==
         kThreadNoError;
}

int MailRunner::Send(double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  if (!Start()) return kNoExit;
  SessionObjects& objects = *app.sessions;
  vqThreadRecord* record = objects.sendmailThreadRecord;
  // On a timeout the run stays in its slot, still unstopped.
  if (!WaitUntil([record] { return record->State() == kThreadExited; })) return kNoExit;
  if (seconds != nullptr) {
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Read before the stop, after which the record must not be used.
  const int exitValue = record->ExitValue();
  StopThreadRun(objects, objects.sendmailThread, objects.sendmailThreadRecord, 0);
  return exitValue;
}

std::string MailRunner::Reports() const {
  std::string all;
  for (const std::string& line : windows.Texts(RecordingWindows::Kind::kStatusLine)) {
    // The added newline keeps a search from matching across two reports.
    all += line + "\n";
  }
  return all;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

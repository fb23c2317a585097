// ServiceStops: the windows' stops of the services that run on worker threads (the file transfer,
// the chat server, the live session's receive thread, the invitation mail thread), each with its
// "being stopped" line and, when asked to, its question to the user before the stop core of the
// sessions runs; and the stop of them all in a fixed order.
//
// Every stop returns 1 when its service is stopped (or had nothing to stop) and 0 when the user
// answered no, or a run would not stop and `force` is 0 (the run then stays for a later stop).
// The stop cores report the outcome ("... stopped", the error texts, "... forced to stop") and
// clear the flags the service stood for; a No changes nothing.
//
// Thread safety: the thread that may put the question (the GUI thread) when a question is given;
// without one, any thread but a run of the service being stopped, and every ask counts as 0. No
// lock is held across a wait for a run.
#pragma once

#include "mainwindow/yes_no_question.h"

class AppGlobals;

class ServiceStops {
 public:
  // The stops of `app`'s services; `question` asks the user (null: no question can be put here).
  ServiceStops(AppGlobals& app, YesNoQuestion question);

  // The file transfer: without a transfer in progress its leftover runs go without a word; else
  // "Stopping SPPFT thread", with `ask` the question, then both transfer threads through their
  // stop core (busy level, outcome lines, and with `ask` the conversation line). `lockFlag` goes to
  // every report (1 on a worker).
  int StopFileTransfer(int force, int ask, int lockFlag);
  // The chat server: with a run, "Stopping SPPC server thread" and with `ask` the hosting question.
  // Afterwards nothing is hosted and no client counted.
  int StopSppcServer(int force, int ask);
  // The live session's receive thread: with a run and `ask`, "Stopping SPPC TK thread" and, while a
  // session is live, the session question. A No leaves the session as it was, its running flag
  // included. Afterwards no session is live and chatroom mode is off.
  int StopSppcTk(int force, int ask);
  // The invitation mail thread: with a run, "Stopping sendmail thread" and with `ask` its question.
  int StopSendmail(int force, int ask);

  // The file transfer, the chat server, the receive thread and the mail thread, in this order.
  // Without `force` the first stop that returns 0 ends it (0) and the later services are left
  // untouched; with `force` every stop runs whatever the earlier ones returned. Returns 1 unless a
  // stop without force returned 0.
  int StopAllThreads(int force, int ask);

  // The questions, as the user reads them.
  static constexpr const char* kTransferQuestion =
      "You are currently transferring a file.\n Do you wish to stop the file transfer now?";
  static constexpr const char* kHostingQuestion =
      "You are currently hosting chat services.\n Do you wish to close all services now?";
  static constexpr const char* kSessionQuestion =
      "You are currently connected to a chat session.\n Do you wish to close the chat session now?";
  static constexpr const char* kMailQuestion =
      "You are currently sending an email message.\n Do you wish to stop sending now?";

 private:
  // `ask` as it counts here: 0 when no question can be put.
  int Asking(int ask) const;
  // True when the stop may go on: no question wanted (or none can be put), or the answer yes.
  bool MayGoOn(int ask, const char* text) const;

  AppGlobals& app_;
  YesNoQuestion question_;
};

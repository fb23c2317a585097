// Why a file-transfer command cannot run in the current session state: Stop File Transfer and
// Send A File. Each check goes through its table in order and gives the first refusal that holds,
// or none. (Connect and ChatRoom refuse through windows_common/connect_refusal.h.)
#pragma once

class AppGlobals;

// The session flags the refusals read.
struct SessionFlags {
  int hosting = 0;
  int connected = 0;
  int chatRoomMode = 0;
  int transferActive = 0;
  int allowUploads = 0;
};

// A copy of the flags. Any thread.
SessionFlags SessionFlagsOf(const AppGlobals& app);

// A refusal's box: the message and the two parts after it (vqMessageBox::Show's three parts).
// No message: the command may go on.
struct Refusal {
  const char* message = nullptr;
  const char* detail = nullptr;
  const char* tail = nullptr;
  bool Refuses() const { return message != nullptr; }
};

// Stop File Transfer before anything is stopped: uploads disabled, hosting without a client, not
// connected, a chatroom session.
Refusal StopTransferRefusal(const SessionFlags& flags);
// Stop File Transfer past those checks when no transfer is running.
Refusal NotTransferringRefusal();
// Send A File: the same four checks with their own texts, then a transfer already running.
Refusal SendFileRefusal(const SessionFlags& flags);

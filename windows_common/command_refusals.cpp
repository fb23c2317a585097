/*
 * Turns a copy of the session flags into the refusal text for the two file-transfer commands. Both
 * commands share one ordered check that picks a row, and each takes its own message from that row
 * with the common reason as detail. The texts are string literals, so a Refusal can hold bare
 * pointers and be copied freely.
 */
#include "windows_common/command_refusals.h"

#include "app/app_globals.h"

namespace {

constexpr const char* kBlank = " ";

// The rows both file-transfer commands check, in order: the reason and each command's message.
struct FileCommandRow {
  const char* reason;
  const char* stopMessage;
  const char* sendMessage;
};

constexpr const char* kNoTransfer = "No file transfer is in progress\n";
constexpr const char* kCannotSend = "Cannot send a file\n";

// The first row that holds, or null.
const FileCommandRow* FileCommandRowFor(const SessionFlags& flags) {
  // The rows are static because the caller receives a pointer to one of them.
  static const FileCommandRow kUploadsOff{"File sharing has been disabled on this host\n",
                                          kNoTransfer, kCannotSend};
  static const FileCommandRow kNoClients{"No clients are currently connected\n", kNoTransfer,
                                         kCannotSend};
  static const FileCommandRow kNotConnected{"You are not connected to any chat services\n",
                                            kNoTransfer, kCannotSend};
  static const FileCommandRow kChatroom{"File sharing is not allowed during chatroom sessions\n",
                                        kNoTransfer, "Cannot send file to chatroom server\n"};
  // The order decides which reason is shown. With hosting 1 and connected 0 both the second and
  // third checks hold, and the host must hear about missing clients, so that check comes first. A
  // chatroom is looked at only once connected is nonzero.
  if (flags.allowUploads == 0) return &kUploadsOff;
  if (flags.hosting == 1 && flags.connected == 0) return &kNoClients;
  if (flags.connected == 0) return &kNotConnected;
  if (flags.chatRoomMode != 0) return &kChatroom;
  return nullptr;
}

}  // namespace

// Each flag is loaded on its own, so a change made between two loads can show up in only part of
// the copy.
SessionFlags SessionFlagsOf(const AppGlobals& app) {
  SessionFlags flags;
  flags.hosting = app.hosting.load();
  flags.connected = app.connected.load();
  flags.chatRoomMode = app.chatRoomMode.load();
  flags.transferActive = app.transferActive.load();
  flags.allowUploads = app.allowUploads.load();
  return flags;
}

// An empty result has a null message, which makes Refuses() false.
Refusal StopTransferRefusal(const SessionFlags& flags) {
  const FileCommandRow* row = FileCommandRowFor(flags);
  if (row == nullptr) return {};
  return {row->stopMessage, row->reason, kBlank};
}

Refusal NotTransferringRefusal() {
  return {"No file transfer is in progress \n", "You are not currently transferring a file\n",
          kBlank};
}

Refusal SendFileRefusal(const SessionFlags& flags) {
  const FileCommandRow* row = FileCommandRowFor(flags);
  if (row != nullptr) return {row->sendMessage, row->reason, kBlank};
  // Reached only when no shared row holds, so a disconnected session with transferActive set still
  // gets the connection reason.
  if (flags.transferActive != 0) {
    return {kCannotSend, "You are currently transferring a file\n", kBlank};
  }
  return {};
}

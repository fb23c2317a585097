// A chat line with file transfers for the end-to-end tests: host "alice" and client "bob" (see
// chat_line_helper.h), a chat port whose next port is free too (the file server's), a downloads
// folder and a send folder for each side, short waits, uploads allowed.
#pragma once

#include <string>
#include <vector>

#include "chat_line_helper.h"
#include "tests/common/scratch_folder.h"
#include "transfer_side_helper.h"

class TransferLine {
 public:
  TransferLine();
  ~TransferLine();

  // Hosts the chat line on a port pair that is free and opens the session. False on failure.
  bool Open();

  // Does what the Send A File dialog does on `side`: the send list, the file cipher, the sending
  // state, a stop of leftovers, and the process thread's start. False when it did not start.
  bool Send(ChatSide& side, const std::vector<std::string>& paths);
  // Waits until neither side has a transfer in progress nor a transfer run going.
  bool WaitForIdle(int64_t limitMs = 120000);
  // True when `side` has no transfer flag set and no transfer record with a run going.
  static bool Idle(ChatSide& side);

  std::string Downloads(const ChatSide& side) const;
  // Writes a file to send from `side`'s send folder; returns its path.
  std::string MakeFile(const ChatSide& side, const std::string& name,
                       const std::vector<uint8_t>& bytes) const;

  ChatLine line;
  ChatSide& host;
  ChatSide& client;
  ScratchFolder folder;
};

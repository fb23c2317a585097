/*
 * Checks when the file transfer commands are refused and in which words, by passing hand-built
 * session flags to StopTransferRefusal and SendFileRefusal and comparing the text they give.
 * Several reasons can hold at once, so the table also fixes which one wins: disabled uploads come
 * before everything else, and a chatroom session comes before a running transfer.
 */
#include "windows_common/command_refusals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins the three pieces with bars, so a comparison also catches text that moved from one piece to
// another, or a lost line break or blank. No refusal becomes a marker that none of the real texts
// equals.
std::string Parts(const Refusal& refusal) {
  if (!refusal.Refuses()) return "<none>";
  return std::string(refusal.message) + "|" + refusal.detail + "|" + refusal.tail;
}

// hosting, connected, chatRoomMode, transferActive, allowUploads
SessionFlags Flags(int hosting, int connected, int chatRoom, int transfer, int uploads) {
  SessionFlags flags;
  // The flags are plain ints, so a case can pass a value such as 2. That one is treated as not
  // hosting and gets the text for a missing connection.
  flags.hosting = hosting;
  flags.connected = connected;
  flags.chatRoomMode = chatRoom;
  flags.transferActive = transfer;
  flags.allowUploads = uploads;
  return flags;
}

TEST(CommandRefusalsTest, TheFileTransferCommandsRefuseInTheirOrder) {
  // Each row gives one set of flags and both answers, because the commands differ: during a
  // transfer, stopping is allowed and sending is refused.
  struct Case {
    const char* state;
    SessionFlags flags;
    const char* stop;
    const char* send;
  };
  const Case cases[] = {
      // Uploads disabled wins over every other state.
      {"uploads off, idle", Flags(0, 0, 0, 0, 0),
       "No file transfer is in progress\n|File sharing has been disabled on this host\n| ",
       "Cannot send a file\n|File sharing has been disabled on this host\n| "},
      {"uploads off, chatroom transfer", Flags(1, 1, 1, 1, 0),
       "No file transfer is in progress\n|File sharing has been disabled on this host\n| ",
       "Cannot send a file\n|File sharing has been disabled on this host\n| "},
      {"hosting without a client", Flags(1, 0, 0, 0, 1),
       "No file transfer is in progress\n|No clients are currently connected\n| ",
       "Cannot send a file\n|No clients are currently connected\n| "},
      {"not connected", Flags(0, 0, 0, 0, 1),
       "No file transfer is in progress\n|You are not connected to any chat services\n| ",
       "Cannot send a file\n|You are not connected to any chat services\n| "},
      {"hosting value other than 1, not connected", Flags(2, 0, 0, 0, 1),
       "No file transfer is in progress\n|You are not connected to any chat services\n| ",
       "Cannot send a file\n|You are not connected to any chat services\n| "},
      {"chatroom", Flags(0, 1, 1, 0, 1),
       "No file transfer is in progress\n|File sharing is not allowed during chatroom sessions\n| ",
       "Cannot send file to chatroom server\n|File sharing is not allowed during chatroom "
       "sessions\n| "},
      {"chatroom during a transfer", Flags(0, 1, 1, 1, 1),
       "No file transfer is in progress\n|File sharing is not allowed during chatroom sessions\n| ",
       "Cannot send file to chatroom server\n|File sharing is not allowed during chatroom "
       "sessions\n| "},
      {"connected, idle", Flags(0, 1, 0, 0, 1), "<none>", "<none>"},
      {"host with a partner, idle", Flags(1, 1, 0, 0, 1), "<none>", "<none>"},
      {"connected, transferring", Flags(0, 1, 0, 1, 1), "<none>",
       "Cannot send a file\n|You are currently transferring a file\n| "},
  };
  for (const Case& c : cases) {
    // Adds the row's label to a failure, since the rows share the two checks below.
    SCOPED_TRACE(c.state);
    EXPECT_EQ(Parts(StopTransferRefusal(c.flags)), c.stop);
    EXPECT_EQ(Parts(SendFileRefusal(c.flags)), c.send);
  }
  // Takes no flags. Its first piece has a blank before the line break, which the similar text in
  // the table does not have.
  EXPECT_EQ(Parts(NotTransferringRefusal()),
            "No file transfer is in progress \n|You are not currently transferring a file\n| ");
}

}  // namespace

/*
 * Turns the session and transfer state into the lines of the statistics dialog. TakeStatsSnapshot
 * first copies what is needed out of the shared state; SessionStatsText and TransferStatsText then
 * work from that copy alone, so they take no locks and test the same values throughout. The
 * transfer part chooses between the running and the previous transfer, and both share the rate and
 * clock line helpers. Number forms are a mode set on the string being built, which holds for the
 * numbers that follow until another mode is set.
 */
#include "dialogs/stats_text.h"

#include <ctime>

#include "app/app_globals.h"
#include "app/clock_source.h"
#include "app/printable_name.h"
#include "support/platform/local_time.h"

// Taking and returning the string by reference lets the function be streamed like a value, in the
// middle of a chain of <<.
vqString& vqShortCountMode(vqString& s) {
  s.SetFormatMode(kFormatByteCount);
  return s;
}

vqString& vqGroupedMode(vqString& s) {
  s.SetFormatMode(kFormatGrouped);
  return s;
}

// Each flag is loaded on its own, so two of them may come from slightly different moments, but one
// text never sees a flag change between two tests.
StatsSnapshot TakeStatsSnapshot(AppGlobals& app) {
  StatsSnapshot s;
  s.hosting = app.hosting.load();
  s.connected = app.connected.load();
  s.chatRoomMode = app.chatRoomMode.load();
  s.connectedClients = app.connectedClients.load();
  s.chatPort = app.chatPort.load();
  s.roomPort = app.roomPort.load();
  s.allowUploads = app.allowUploads.load();
  s.transferActive = app.transferActive.load();
  s.sessionServerText = app.CopyShared(app.sessionServerText);
  s.sessionStartText = app.CopyShared(app.sessionStartText);
  s.sessionKey = app.CopyShared(app.sessionKey);
  s.roomServer = app.CopyShared(app.roomServer);
  // The copy unlocks only a lock it took, so a lock that gave up cannot free another thread's.
  s.haveTransfer = CopySppftStatus(app, 0, &s.transfer);
  // Read after the transfer record is copied, so the elapsed time of a running transfer reaches to
  // a moment after its counts were taken.
  s.now = ReadClock(app.clockSource.load());
  return s;
}

// Hosting takes precedence over the client states. With neither hosting nor connected set, the
// result is just the two "You are not" lines. A connected client gets the first of these, followed
// by its chatroom or chat block.
vqString SessionStatsText(const StatsSnapshot& s) {
  vqString text;
  if (!s.hosting) text << "You are not hosting any chat sessions\n";
  if (!s.hosting && !s.connected) text << "You are not connected to any chat services\n";
  if (s.hosting) {
    text << "You are configured as chat server\n" << s.sessionServerText;
    text << "Port Number: " << s.chatPort << "\n";
    text << "Encryption Key: " << s.sessionKey << "\n\n";
    if (s.connected) {
      if (s.connectedClients == 1)
        text << "1 chat client is connected\n";
      else
        text << s.connectedClients << " chat clients are connected\n";
      text << "Chat session started at: " << s.sessionStartText << "\n";
    } else {
      text << "No chat clients are connected\n";
    }
  } else if (s.connected && s.chatRoomMode) {
    text << "You are configured as a chatroom client\n\n";
    text << "You are connected to a chatroom server\n";
    text << "Server: " << s.roomServer << "\n";
    text << "Port Number: " << s.roomPort << "\n\n";
    text << "Chatroom session started at: " << s.sessionStartText << "\n";
  } else if (s.connected) {
    text << "You are configured as a chat client\n\n";
    text << "You are connected to a chat server\n";
    text << "Server: " << s.sessionServerText << "\n";
    text << "Port Number: " << s.chatPort << "\n";
    text << "Encryption Key: " << s.sessionKey << "\n\n";
    text << "Chat session started at: " << s.sessionStartText << "\n";
  }
  return text;
}

vqString ClockLineText(int64_t clock) {
  std::tm parts{};
  char buffer[64];
  vqString text;
  // The time is formatted only if it could be broken down. The line end below is added either way,
  // so a label streamed before this text still ends its line.
  if (BreakDownLocalTime(clock, &parts) &&
      FormatTimeText(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &parts) > 0)
    text << buffer;
  text << "\n";
  return text;
}

// Whole-number arithmetic, dividing before multiplying: 1,000 bytes in 3 seconds gives 333 * 8 =
// 2,664 bits per second. Fewer bytes than seconds gives 0. Dividing first also keeps large byte
// counts from overflowing in the multiplication.
vqString TransferRateLine(uint64_t bytes, int64_t seconds) {
  vqString line;
  line << "Transfer rate: ";
  // Keeps zero out of the division, and keeps a negative time from turning into a huge unsigned
  // divisor.
  if (seconds <= 0) {
    line << "100%\n";
    return line;
  }
  const uint64_t bitsPerSecond = bytes / static_cast<uint64_t>(seconds) * 8;
  line << vqShortCountMode << static_cast<unsigned long long>(bitsPerSecond);
  line.SetFormatMode(kFormatDecimal);
  line << "BPS\n";
  return line;
}

namespace {

using Count = unsigned long long;

// "Total bytes recv/sent", "File" and "Size" of a finished or failed transfer.
void AppendPreviousCounts(vqString& block, const SppftStatus& t) {
  // Set once here, the grouped form covers all three counts below.
  block << vqGroupedMode;
  block << "Total bytes recv: " << Count{t.bytesReceived} << "\n";
  block << "Total bytes sent: " << Count{t.bytesSent} << "\n";
  block << "File: " << PrintableName(t.fileName) << "\n";
  block << "Size: " << Count{t.fileSize} << "\n";
}

vqString RunningTransferText(const SppftStatus& t, int64_t now) {
  vqString block;
  // An empty name or a -1 in either direction flag means the details are not filled in yet, so no
  // rate or progress is worked out from them.
  if (t.fileName.IsEmpty() || t.sending == -1 || t.receiving == -1) {
    block << "\nThis host is currently transferring a file\n"
          << "Waiting for real time file transfer statistics\n";
    return block;
  }
  // A running transfer's rate is of the bytes moved so far, not of the whole size.
  const bool uploading = t.sending != 0;
  const vqString rate = TransferRateLine(uploading ? t.bytesSent : t.bytesReceived,
                                         now - t.startTime);
  if (uploading) {
    block << "\nYou are currently uploading a file\n";
    // The grouped form is set only after the time and the rate, which were built as separate
    // strings with their own number form.
    block << "Start time: " << ClockLineText(t.startTime) << rate << vqGroupedMode;
    block << "Total bytes sent: " << Count{t.bytesSent} << "\n";
    block << "Total bytes recv: " << Count{t.bytesReceived} << "\n";
    block << "File: " << PrintableName(t.fileName) << "\n";
    block << "Upload progress: " << Count{t.bytesSent} << " of " << Count{t.fileSize}
          << " uploaded\n";
  } else {
    block << "\nYou are currently downloading a file\n";
    block << "Start time: " << ClockLineText(t.startTime) << rate << vqGroupedMode;
    block << "Total bytes recv: " << Count{t.bytesReceived} << "\n";
    block << "Total bytes sent: " << Count{t.bytesSent} << "\n";
    block << "File: " << PrintableName(t.fileName) << "\n";
    block << "Download progress: " << Count{t.bytesReceived} << " of " << Count{t.fileSize}
          << " downloaded\n";
  }
  return block;
}

// Sorts the record by its times: no start gives an empty text, a start with an end of 0 is a
// failure, and a positive end is a success only when succeeded is set too. Only a success gets a
// completion time and a rate.
vqString PreviousTransferText(const SppftStatus& t) {
  vqString block;
  if (t.startTime <= 0 || t.endTime < 0) return block;  // no transfer since start-up
  // A transfer that reached its closing block may still have failed: only its outcome tells.
  if (t.endTime == 0 || !t.succeeded) {
    block << "\nYour previous file transfer failed\n";
    block << "Start time: " << ClockLineText(t.startTime);
    AppendPreviousCounts(block, t);
  } else {
    block << "\nYour previous file transfer was successful\n";
    block << "Start time: " << ClockLineText(t.startTime);
    block << "Completion: " << ClockLineText(t.endTime);
    // The whole size is used because the transfer is complete: 1,000,000 bytes from second 100 to
    // second 110 give 100,000 * 8 = 800,000 bits per second.
    block << TransferRateLine(t.fileSize, t.endTime - t.startTime);
    AppendPreviousCounts(block, t);
  }
  return block;
}

}  // namespace

// The disabled notice comes first and hides the transfer lines even if a transfer is recorded or
// active.
vqString TransferStatsText(const StatsSnapshot& s) {
  if (!s.allowUploads) {
    vqString text;
    text << "\nFile sharing has been disabled on this host\n";
    return text;
  }
  if (!s.haveTransfer) return vqString();
  return s.transferActive ? RunningTransferText(s.transfer, s.now)
                          : PreviousTransferText(s.transfer);
}

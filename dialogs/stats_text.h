// The statistics dialog's text, built without the toolkit: a snapshot of the session state taken
// once per refresh, and the builders of the session part and the transfer part.
#pragma once

#include <cstdint>

#include "sessions/transfer/transfer_status.h"
#include "support/text/vq_string.h"

class AppGlobals;

// What one refresh shows, copied at one moment so that workers changing the state meanwhile
// cannot tear a text or a count.
struct StatsSnapshot {
  int hosting = 0;
  int connected = 0;
  int chatRoomMode = 0;
  int connectedClients = 0;
  int chatPort = 0;
  int roomPort = 0;
  int allowUploads = 0;
  int transferActive = 0;
  vqString sessionServerText;
  vqString sessionStartText;
  vqString sessionKey;
  vqString roomServer;
  // False when the transfer record could not be had (no session objects, or its lock gave up and
  // reported): then the transfer part is left out.
  bool haveTransfer = false;
  SppftStatus transfer;
  int64_t now = 0;  // the app's clock, seconds since 1970
};

// Takes the snapshot: flags and counts read once, texts copied under textLock, the transfer
// record copied under its lock (lock flag 0; released only when it was taken). GUI thread.
StatsSnapshot TakeStatsSnapshot(AppGlobals& app);

// The hosting, chat client or chatroom client lines, each ending in "\n".
vqString SessionStatsText(const StatsSnapshot& snapshot);

// The file sharing lines: disabled, running, or the previous transfer; empty when nothing applies.
vqString TransferStatsText(const StatsSnapshot& snapshot);

// "Transfer rate: " and bytes * 8 / seconds in the short count form and "BPS", or
// "Transfer rate: 100%" when no time has passed (or the clock went back); ends in "\n".
vqString TransferRateLine(uint64_t bytes, int64_t seconds);

// The local time of `clock` as "Fri Jun  5 21:49:08 2026\n" (English in any locale); "\n" alone
// when the time cannot be represented.
vqString ClockLineText(int64_t clock);

// Manipulators: numbers streamed after them appear in the short count form (1.5K) or grouped by
// three (1,234,567).
vqString& vqShortCountMode(vqString& s);
vqString& vqGroupedMode(vqString& s);

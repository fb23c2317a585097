/*
 * Reads the server's sealed greeting at the end of the log-on and sends the request for
 * statistics. The greeting comes in two parts: a framed control header, opened and validated
 * first, gives the letter and the length of the sealed text behind it. Both functions answer 1, 0
 * or -1, but 0 from the first is a busy answer with its text, while 0 from the second is a
 * failure.
 */
#include "sessions/chatroom/room_messages.h"

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/control/control_header.h"
#include "sessions/control/control_message.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/text/shown_text.h"
#include "support/threads/cancellation.h"

namespace {

constexpr const char* kWelcomeName = "SPPCR WM";
constexpr const char* kWelcomeFailed = "Error receiving SPPCR WM";
constexpr const char* kBadSequence = "Error receiving SPPCR WM bad CN sequence";

}  // namespace

int ReadWelcomeMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                       vqString* text) {
  // Emptied first, so on each -1 below the caller finds no text from an earlier call.
  text->Reset();
  ReportJoined(app, lockFlag, "Reading SPPCR WM");
  vqByteBuffer frame;
  if (ReceiveFramedMessage(app, lockFlag, socket, peer, kWelcomeName, &frame, nullptr, 0) != 1) {
    if (!CurrentThreadCancelRequested()) Report(app, lockFlag, kWelcomeFailed);
    return -1;
  }

  ControlHeader header;
  // Must be cleared before the opening step, since one failure path there goes on to Validate with
  // whatever the header holds.
  header.Clear();
  vqCipherError code = vqCipherError::kOk;
  if (DecryptControlHeader(app, lockFlag, &header, &frame, &code) != 1) {
    // Without a cipher code the header stays cleared, and the check below refuses it.
    if (code == vqCipherError::kWrongPassword) {
      Report(app, lockFlag, "Bad SPPCR encryption key");
      return -1;
    }
    if (code == vqCipherError::kTagMismatch) {
      Report(app, lockFlag, "Wrong SPPCR encryption key");
      return -1;
    }
    if (code != vqCipherError::kOk) {
      Report(app, lockFlag, kWelcomeFailed);
      return -1;
    }
  }
  const int check = header.Validate();
  if (check != kHeaderValid) {
    vqString detail;
    detail << "SPPCR EC " << check << " " << header.magic.Get() << " " << header.version.Get();
    Report(app, lockFlag, kWelcomeFailed, "Received bad SPPCR CT HDR", detail.c_str());
    return -1;
  }

  // Stored once the header is valid but before its letter is checked, so a refused sequence still
  // changes the server's name.
  app.SetShared(app.roomServerName, PrintableName(header.SenderName()));
  const char letter = header.Letter();
  // The value is the byte length of the sealed text to read next, so 0 would leave nothing to
  // open. A 'W' with value 0 is refused just like an unknown letter.
  if ((letter != 'W' && letter != 'B') || header.value.Get() == 0) {
    Report(app, lockFlag, kBadSequence);
    return -1;
  }
  vqByteBuffer body;
  if (ReceiveRawData(app, lockFlag, socket, peer, kWelcomeName, header.value.Get(), &body) != 1) {
    if (!CurrentThreadCancelRequested()) Report(app, lockFlag, kWelcomeFailed);
    return -1;
  }
  if (UnsealBlock(app, lockFlag, &body, &code) != 1) {
    Report(app, lockFlag, "Error receiving SPPCR WM bad WM decrypt");
    return -1;
  }
  *text = ShownText(body.Data(), body.Length(), ShownTextForm::kLines);
  // Both letters have gone through the same reading and opening, so the busy text is as complete
  // as a welcome.
  return letter == 'W' ? 1 : 0;
}

int SendStatsRequest(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer) {
  Report(app, lockFlag, "Sending SPPCR stats request");
  const int sent =
      SendControlMessage(app, lockFlag, socket, peer, "SSPCR STAT", 's', 0, nullptr, 0);
  // A sealing failure is reported even during a cancel, because closing the connection does not
  // cause it. A failed send may be the cancel's own effect and is then kept quiet.
  if (sent == 0) {
    Report(app, lockFlag, "Cannot request SPPCR stats", "Error encrypting SPPCR STAT HDR");
  } else if (sent < 0 && !CurrentThreadCancelRequested()) {
    Report(app, lockFlag, "Error requesting SPPCR stats");
  }
  // Covers both failures at once, so a new early return above would have to clear the flag itself.
  if (sent != 1) app.roomStatsPending = 0;
  return sent;
}

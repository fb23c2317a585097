/*
 * Produces the invitation in two steps: InvitationFactsOf takes a snapshot of the shared state
 * under its lock, and InvitationText formats that snapshot without touching the state or the lock.
 */
#include "mainwindow/invitation_text.h"

#include "app/app_globals.h"
#include "support/files/time_stamp.h"

InvitationFacts InvitationFactsOf(const AppGlobals& app) {
  InvitationFacts facts;
  facts.sessionKey.MarkSecret();
  // One hold covers every text copied, so the address and the key come from the same moment.
  std::lock_guard<std::mutex> hold(app.textLock);
  facts.screenName = app.screenName;
  facts.userIpAddress = app.userIpAddress;
  facts.sessionServerText = app.sessionServerText;
  facts.sessionKey = app.sessionKey;
  facts.chatPort = app.chatPort.load();
  return facts;
}

vqString InvitationText(const InvitationFacts& facts, int64_t now) {
  vqString text;
  // Marked while still empty, before the key is appended below.
  text.MarkSecret();
  vqTimeStamp stamp;
  text << stamp.FormatLong(false, now) << "\n";
  text << "\n";
  text << "This is an invitation to join the " << facts.screenName << " chat session" << "\n";
  text << "The " << facts.screenName << " chat line is open at:" << "\n";
  text << "\n";
  if (facts.userIpAddress.IsEmpty()) {
    // These lines bring their own line ends, so none is added here.
    text << facts.sessionServerText;
  } else {
    text << "Internet Address: " << facts.userIpAddress << "\n";
  }
  text << "Port Number: " << facts.chatPort << "\n";
  text << "Encryption Key: " << facts.sessionKey << "\n";
  text << "\n";
  return text;
}

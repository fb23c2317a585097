/*
 * Works out a send's refusal, its recipient and its body from the values passed in, changing no
 * state, so the caller shows the boxes and stores the results.
 */
#include "dialogs/invitation_rules.h"

// smtpAuth is set apart from the refusal: a user name without a password gives both a refusal and
// smtpAuth 1, so look at the refusal first.
InvitationSettingsCheck CheckInvitationSettings(const vqString& mailServer,
                                                const vqString& returnAddress,
                                                const vqString& smtpUserName,
                                                const vqString& smtpPassword) {
  InvitationSettingsCheck check;
  if (mailServer.IsEmpty()) {
    check.refusal = kNoMailServerText;
  } else if (returnAddress.IsEmpty()) {
    check.refusal = kNoReturnAddressText;
  } else if (!smtpUserName.IsEmpty() && smtpPassword.IsEmpty()) {
    check.refusal = kNoSmtpPasswordText;
  }
  check.smtpAuth = smtpUserName.IsEmpty() ? 0 : 1;
  return check;
}

RecipientChoice ChooseRecipient(const vqString& addressField, const vqString& nicknameField,
                                const RecipientEntry* selected) {
  RecipientChoice choice;
  // The field is tested untrimmed. One holding only blanks counts as typed: the selected entry is
  // ignored and the recipient trims to empty.
  if (addressField.IsEmpty()) {
    // The entry the line carries: its address as stored, whatever blanks or hyphens it holds.
    if (selected != nullptr) choice.recipient = Trimmed(selected->address);
    return choice;
  }
  RecipientEntry typed;
  typed.nickname = nicknameField.IsEmpty() ? vqString(kSendNickname) : nicknameField;
  typed.address = addressField;
  choice.entryToAdd = std::move(typed);
  choice.recipient = Trimmed(addressField);
  return choice;
}

// For example, "a\nb\r\nc" becomes "\r\na\r\nb\r\nc": the first line feed is replaced by CRLF, and
// the second is passed over and copied with the rest. Text after the last line feed gets no line
// end added.
vqString InvitationBody(const vqString& message) {
  vqString body("\r\n");
  const char* text = message.c_str();
  const uint32_t length = message.Length();
  uint32_t start = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
    body << StringOfBytes(text + start, i - start) << "\r\n";
    start = i + 1;
  }
  body << StringOfBytes(text + start, length - start);
  return body;
}

vqString Trimmed(const vqString& text) {
  vqString trimmed(text);
  trimmed.TrimRight();
  trimmed.TrimLeft();
  return trimmed;
}

// The decisions of the Invitation panel's Send, apart from the window: whether the mail settings
// allow a send, who the invitation goes to, and the body as the mail carries it.
//
// Thread safety: plain functions on the caller's own values; any thread.
#pragma once

#include <optional>

#include "support/text/vq_string.h"

// The refusals of Send, in the order they are checked, and of Add.
inline constexpr const char* kNoMailServerText =
    "Your Email Configuration is not complete.\n Please enter a mail server name in the Config "
    "panel.\n";
inline constexpr const char* kNoReturnAddressText =
    "Your Email Configuration is not complete.\n Please enter your return email address in the "
    "Config panel.\n";
inline constexpr const char* kNoSmtpPasswordText =
    "Your SMTP auth configuration is not complete.\n Please enter your SMTP password in the Config "
    "panel.\n";
inline constexpr const char* kInvalidEntryAddressText =
    "Could not add database entry.\n Invalid Recipient Email Address.\n";
inline constexpr const char* kInvalidRecipientText =
    "Could not send email invitation.\n Invalid message recipient.\n";
inline constexpr const char* kSendmailStartText =
    "Could not send email invitation.\n Error starting sendmail thread.\n";

// The nickname Add stores for an entry typed without one, and the one Send gives a typed address
// that has none (Add then keeps it, blank included).
inline constexpr const char* kAddNickname = "QuorinClient";
inline constexpr const char* kSendNickname = "Quorin Client";

// One recipient: its nickname and mail address.
struct RecipientEntry {
  vqString nickname;
  vqString address;
};

struct InvitationSettingsCheck {
  const char* refusal = nullptr;  // the box's text; null when the settings allow a send
  int smtpAuth = 0;               // 1 when a user name is set (the mail then logs in)
};

// The mail settings as Send checks them: the first of no mail server, no return address, a user
// name without a password refuses; smtpAuth is 1 exactly when the user name is not empty.
InvitationSettingsCheck CheckInvitationSettings(const vqString& mailServer,
                                                const vqString& returnAddress,
                                                const vqString& smtpUserName,
                                                const vqString& smtpPassword);

struct RecipientChoice {
  // Trimmed of white space at both ends; empty: there is no valid recipient.
  vqString recipient;
  // With a typed address: the entry Send adds (the address field as typed, the nickname field as
  // typed or kSendNickname when it is empty); Add trims both. None when the recipient is the
  // selected entry's.
  std::optional<RecipientEntry> entryToAdd;
};

// Who Send mails: with an address field that is exactly empty, the whole stored address of the
// selected entry (none selected: no recipient); otherwise the typed address, which Send also adds
// to the list.
RecipientChoice ChooseRecipient(const vqString& addressField, const vqString& nicknameField,
                                const RecipientEntry* selected);

// The invitation's body as the mail carries it: the empty line that ends the mail's header lines
// (the mail client sends the body right after them), then the message with every line feed that
// does not already follow a carriage return given one, so that every line ends in CRLF.
vqString InvitationBody(const vqString& message);

// `text` without white space at either end.
vqString Trimmed(const vqString& text);

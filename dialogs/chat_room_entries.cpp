/*
 * Checks the four texts of the chatroom dialog without touching a window. CheckChatRoomEntries
 * trims all the fields into *entries first and tests them afterwards, so the message belongs to
 * the first one that fails. Refusals go through RefuseEntries, which empties the result: the
 * caller gets either null and a full set of entries, or a message and an empty set. The messages
 * are static texts, which the caller must not free.
 */
#include "dialogs/chat_room_entries.h"

#include <string>

#include "app/config_keys.h"
#include "dialogs/connect_fields.h"

namespace {

constexpr const char* kNoUserName = "You must enter a username for this connection\n";
constexpr const char* kNoPassword = "You must enter a password for this connection\n";
// The password becomes the session key, so it must be one the sealing takes.
constexpr const char* kBadPassword =
    "You must enter a valid encryption key for this connection\n"
    "Valid encryption keys range from 8 to 128 characters\n";
constexpr const char* kNoHost = "You must enter an Internet Address for this connection\n";

// A chatroom session uses its one port only: the whole range up to the highest port.
const char* BadPortText() {
  // Static because the caller is handed a pointer into it: built on the first call, it lives until
  // the program ends.
  static const std::string text = PortRefusalText(kLowestRoomPort, kHighestRoomPort);
  return text.c_str();
}

vqString TrimmedEntry(const vqString& field) {
  vqString text(field);
  text.TrimLeft();
  text.TrimRight();
  return text;
}

const char* RefuseEntries(ChatRoomEntries* entries, const char* message) {
  entries->userName.Reset();
  entries->password.Reset(true);
  entries->host.Reset();
  entries->port = 0;
  return message;
}

}  // namespace

const char* CheckChatRoomEntries(const vqString& userName, const vqString& password,
                                 const vqString& host, const vqString& port,
                                 ChatRoomEntries* entries) {
  entries->password.MarkSecret();
  entries->userName = TrimmedEntry(userName);
  {
    // TrimmedEntry is not used for the password, because its working copy is not marked secret.
    vqString secret(password);
    secret.MarkSecret();
    secret.TrimLeft();
    secret.TrimRight();
    entries->password = secret;
  }
  entries->host = TrimmedEntry(host);
  const vqString portText = TrimmedEntry(port);
  entries->port = portText.ToInt();

  if (entries->userName.IsEmpty()) return RefuseEntries(entries, kNoUserName);
  const uint32_t length = entries->password.Length();
  if (length == 0) return RefuseEntries(entries, kNoPassword);
  // Counted after trimming: 7 bytes are refused, 8 and 128 pass, 129 are refused.
  if (length < kShortestKey || length > kLongestKey) {
    return RefuseEntries(entries, kBadPassword);
  }
  if (entries->host.IsEmpty()) return RefuseEntries(entries, kNoHost);
  if (portText.IsEmpty() || entries->port < kLowestRoomPort || entries->port > kHighestRoomPort) {
    return RefuseEntries(entries, BadPortText());
  }
  return nullptr;
}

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
  static const std::string text = PortRefusalText(kLowestRoomPort, kHighestRoomPort);
  return text.c_str();
}

vqString Trimmed(const vqString& field) {
  vqString text(field);
  text.TrimLeft();
  text.TrimRight();
  return text;
}

const char* Refuse(ChatRoomEntries* entries, const char* message) {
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
  entries->userName = Trimmed(userName);
  {
    vqString secret(password);
    secret.MarkSecret();
    secret.TrimLeft();
    secret.TrimRight();
    entries->password = secret;
  }
  entries->host = Trimmed(host);
  const vqString portText = Trimmed(port);
  entries->port = portText.ToInt();

  if (entries->userName.IsEmpty()) return Refuse(entries, kNoUserName);
  const uint32_t length = entries->password.Length();
  if (length == 0) return Refuse(entries, kNoPassword);
  if (length < kShortestKey || length > kLongestKey) {
    return Refuse(entries, kBadPassword);
  }
  if (entries->host.IsEmpty()) return Refuse(entries, kNoHost);
  if (portText.IsEmpty() || entries->port < kLowestRoomPort || entries->port > kHighestRoomPort) {
    return Refuse(entries, BadPortText());
  }
  return nullptr;
}

/*
 * Turns mail settings into the text an SMTP dialogue needs, and cuts a server's reply into
 * printable lines. The functions work on their arguments alone and return new values. One parse
 * test for dotted addresses steers both AddressLiteral and the choice of greeting name.
 */
#include "sessions/mail/mail_names.h"

#include <cstring>

#include "app/printable_name.h"
#include "support/platform/socket_io.h"

namespace {

bool IsDottedAddress(const vqString& text) {
  SocketAddress4 ignored{};
  return ParseDottedAddress(text.c_str(), &ignored);
}

}  // namespace

vqString BracketAddress(const vqString& address) {
  vqString bracketed;
  if (address.IsEmpty() || address.c_str()[0] != '<') bracketed << "<";
  bracketed << address;
  // The index is valid even for an empty address, because "<" has then already been put in.
  if (bracketed.c_str()[bracketed.Length() - 1] != '>') bracketed << ">";
  return bracketed;
}

vqString AddressLiteral(const vqString& name) {
  if (!IsDottedAddress(name)) return name;
  vqString literal("[");
  literal << name << "]";
  return literal;
}

vqString MailGreetingName(bool authenticated, const vqString& userIpAddress,
                          const vqString& publicAddress, const vqString& mailServer,
                          const vqString& localAddress) {
  if (authenticated && !userIpAddress.IsEmpty()) return AddressLiteral(userIpAddress);
  if (authenticated && !publicAddress.IsEmpty()) return AddressLiteral(publicAddress);
  const char* server = mailServer.c_str();
  const char* dot = strchr(server, '.');
  vqString domain(dot != nullptr ? dot + 1 : server);
  if (!localAddress.IsEmpty() && (IsDottedAddress(mailServer) || domain.IsEmpty())) {
    return AddressLiteral(localAddress);
  }
  return domain;
}

std::vector<vqString> ReplyLines(const char* reply) {
  std::vector<vqString> lines;
  if (reply == nullptr) return lines;
  const char* start = reply;
  while (*start != '\0') {
    const char* end = strchr(start, '\n');
    // next is fixed before end steps back over the CR: in "250 ok\r\n" next is offset 8, while end
    // moves from 7 to 6 and six bytes are kept.
    const char* next = end != nullptr ? end + 1 : start + strlen(start);
    if (end == nullptr) end = next;
    if (end > start && end[-1] == '\r') --end;
    if (end > start) {
      lines.push_back(PrintableName(StringOfBytes(start, static_cast<uint32_t>(end - start))));
    }
    start = next;
  }
  return lines;
}

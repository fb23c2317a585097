/*
 * Turns the four typed fields into values to connect with, or into the first refusal text.
 * CheckConnectEntry trims each field before testing it, reads the port through LeadingNumber and
 * writes the target after the last check has passed, so an empty result tells the caller that the
 * target is filled.
 */
#include "dialogs/connect_fields.h"

#include <cstdint>
#include <limits>

namespace {

// Plain comparisons do not depend on the locale and accept negative chars, such as UTF-8 bytes
// where char is signed; isspace is undefined for those.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  // With blanks only, first reaches last, the second loop does nothing and the result is empty.
  return text.substr(first, last - first);
}

int LeadingNumber(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // Counted in 64 bits and held at the int range, so a long run of digits cannot overflow.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int>::max()) + 1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  // The limit is one past the largest int so that -2147483648 fits; a positive 2147483648 comes
  // down to 2147483647 here.
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

std::string CheckConnectEntry(const ConnectEntry& entry, ConnectTarget* target) {
  const std::string name = TrimBlanks(entry.name);
  if (name.empty()) return "You must enter a nickname for this connection\n";
  const std::string address = TrimBlanks(entry.address);
  if (address.empty()) return "You must enter an Internet Address for this connection\n";
  const std::string portText = TrimBlanks(entry.port);
  const int port = LeadingNumber(portText);
  if (portText.empty() || port < kLowestChatPort || port > kHighestChatPort) {
    return PortRefusalText(kLowestChatPort, kHighestChatPort);
  }
  const std::string key = TrimBlanks(entry.key);
  if (key.size() < kShortestKey || key.size() > kLongestKey) {
    return "You must enter a valid encryption key for this connection\n"
           "Valid encryption keys range from " +
           std::to_string(kShortestKey) + " to " + std::to_string(kLongestKey) + " characters\n";
  }
  target->name = name;
  target->address = address;
  target->key = key;
  target->port = port;
  return std::string();
}

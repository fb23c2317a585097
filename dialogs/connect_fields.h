// The checks of the Connect panel's four fields, without the window: what the user typed in, the
// refusal to show, or the trimmed values to connect with.
//
// Thread safety: any thread (no shared state).
#pragma once

#include <string>

#include "app/config_keys.h"  // the port limits

// The encryption key's length in bytes.
inline constexpr size_t kShortestKey = 8;
inline constexpr size_t kLongestKey = 128;

// The fields as typed (UTF-8).
struct ConnectEntry {
  std::string name;
  std::string address;
  std::string port;
  std::string key;
};

// The checked values: name, address and key without ASCII white space at either end, and the
// port's number.
struct ConnectTarget {
  std::string name;
  std::string address;
  std::string key;
  int port = 0;
};

// Checks the fields in order (name, address, port, key) and stops at the first that fails.
// Returns the refusal text for the message box, or an empty text with *target filled. A name or
// address of white space only is empty; the port is the number its text starts with (a sign and
// digits; "2000abc" is 2000, no digits is 0) and must lie in [kLowestChatPort, kHighestChatPort];
// the key must hold 8 to 128 bytes. On a refusal *target is unchanged.
std::string CheckConnectEntry(const ConnectEntry& entry, ConnectTarget* target);

// `text` without ASCII white space (space, tab, line end, vertical tab, form feed) at either end.
std::string TrimBlanks(const std::string& text);
// The number at the start of `text` (white space, then an optional sign and digits); 0 when there
// are no digits. Values beyond the int range are held at its ends.
int LeadingNumber(const std::string& text);

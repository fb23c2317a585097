// The refusal texts that both the connect panel and the preferences show for a port or a key out
// of range.
#pragma once

inline constexpr const char kPortRefusal[] =
    "You must enter a valid port number for this connection\n"
    "Valid port numbers range from 1025 to 65534\n";
inline constexpr const char kKeyRefusal[] =
    "You must enter a valid encryption key for this connection\n"
    "Valid encryption keys range from 8 to 128 characters\n";

/*
 * Tests the lenient address parser on its own and next to ParseDottedAddress, the strict one.
 * Targets are filled with known octets before parsing, so a failed parse can be seen to leave them
 * alone. Dotted turns the four octets back into text for the comparisons.
 */
#include "support/files/ip_address.h"

#include <string>

#include <gtest/gtest.h>

#include "support/platform/socket_io.h"

namespace {

// Octet 0 is the leftmost number of the address.
std::string Dotted(const vqIpAddress& address) {
  return std::to_string(address.Octet(0)) + "." + std::to_string(address.Octet(1)) + "." +
         std::to_string(address.Octet(2)) + "." + std::to_string(address.Octet(3));
}

TEST(IpAddressTest, ParseTable) {
  // Absent or empty parts count as 0, and leading zeros do not make a part octal: "010" is 10. The
  // long digit runs are chosen to look valid after wrapping: 4294967297 is 2^32 + 1 and
  // 18446744073709551617 is 2^64 + 1, so both would turn into 1.
  struct Case {
    const char* text;
    bool ok;
    const char* dotted;  // expected on success
  } cases[] = {
      {"192.168.0.1", true, "192.168.0.1"},
      {"255.255.255.255", true, "255.255.255.255"},
      {"10", true, "10.0.0.0"},
      {"1.2", true, "1.2.0.0"},
      {"", true, "0.0.0.0"},
      {"1..3.4", true, "1.0.3.4"},
      {"1.2.3.", true, "1.2.3.0"},
      {"010.001.000.009", true, "10.1.0.9"},
      {"00000000000000000000000001.2.3.4", true, "1.2.3.4"},
      {"256.1.1.1", false, nullptr},
      {"1.2.3.256", false, nullptr},
      {"1.2.3.4.5", false, nullptr},
      {"1.2.3.4.", false, nullptr},
      {"1.2.a.4", false, nullptr},
      {" 1.2.3.4", false, nullptr},
      {"-1.2.3.4", false, nullptr},
      // Digit runs that overflow a 32- or 64-bit integer must not wrap into range.
      {"4294967297.1.1.1", false, nullptr},
      {"18446744073709551617.0.0.1", false, nullptr},
      {"1.2.3.99999999999999999999999999999999999999", false, nullptr},
  };
  for (const Case& c : cases) {
    vqIpAddress address;
    ASSERT_TRUE(address.Parse("9.9.9.9"));
    EXPECT_EQ(address.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(Dotted(address), c.ok ? c.dotted : "9.9.9.9") << c.text << " (kept on failure)";
  }
  vqIpAddress address;
  EXPECT_FALSE(address.Parse(nullptr));
}

TEST(IpAddressTest, OnlyTheFirst255CharactersAreRead) {
  // "1.2.3." has 6 characters, and 6 + 249 = 255. The "x" added below would make the parse fail if
  // it were read.
  std::string text = "1.2.3." + std::string(249, '0');  // 255 characters
  vqIpAddress address;
  EXPECT_TRUE(address.Parse((text + "x").c_str()));  // the 256th character is never seen
  EXPECT_EQ(Dotted(address), "1.2.3.0");
}

TEST(IpAddressTest, AssignmentCopiesTheOctets) {
  vqIpAddress a, b;
  ASSERT_TRUE(a.Parse("127.0.0.1"));
  b = a;
  EXPECT_EQ(Dotted(b), "127.0.0.1");
  // The reference makes source and target the same object, so self-assignment must keep the
  // octets.
  vqIpAddress& same = b;
  b = same;
  EXPECT_EQ(Dotted(b), "127.0.0.1");
}

// The two parsers of the library side by side: the lenient one classifies texts, the strict one
// is the only one sockets use.
TEST(IpAddressTest, SocketsTakeOnlyTheStrictForm) {
  struct Case {
    const char* text;
    bool lenient;
    bool strict;
  } cases[] = {
      {"192.168.0.1", true, true},   {"0.0.0.0", true, true},
      {"255.255.255.255", true, true}, {"10", true, false},
      {"1.2", true, false},          {"1.2.3", true, false},
      {"1..3.4", true, false},       {"1.2.3.", true, false},
      {"010.0.0.1", true, false},    {"", true, false},
      {"256.1.1.1", false, false},   {"1.2.3.4.5", false, false},
      {" 1.2.3.4", false, false},    {"0x7f.0.0.1", false, false},
      {"localhost", false, false},
  };
  for (const Case& c : cases) {
    vqIpAddress lenient;
    EXPECT_EQ(c.lenient, lenient.Parse(c.text)) << c.text;
    // The port 7 must survive both outcomes, because the text carries no port.
    SocketAddress4 strict = {{9, 9, 9, 9}, 7};
    EXPECT_EQ(c.strict, ParseDottedAddress(c.text, &strict)) << c.text;
    if (c.strict) {
      EXPECT_EQ(Dotted(lenient), std::to_string(strict.ip[0]) + "." + std::to_string(strict.ip[1]) +
                                     "." + std::to_string(strict.ip[2]) + "." +
                                     std::to_string(strict.ip[3]));
    } else {
      EXPECT_EQ(9, strict.ip[0]) << c.text << " (kept on failure)";
    }
    EXPECT_EQ(7, strict.port);
  }
}

}  // namespace

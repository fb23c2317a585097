/*
 * Checks the decisions behind hosting a chat as plain function calls, with no window opened and no
 * network touched. Each test walks a table of inputs and expected results, so a new case is
 * normally one more row. The address tests build on each other: one fixes how a single address is
 * classified, the next how classified addresses become the displayed lines and the remembered
 * private and public address. The remaining tests cover refusing to host, the opening message, the
 * length of an entered name and when typed text is sent.
 */
#include "mainwindow/host_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/chat_panel.h"
#include "tests/common/std_text.h"

namespace {

TEST(HostRulesTest, HostIsRefusedWhileASessionRuns) {
  const struct {
    int hosting;
    int connected;
    // Null means hosting may go ahead. When both flags are set, the hosting message is expected,
    // so that flag has to be tested before the connected one.
    const char* refusal;
  } cases[] = {
      {1, 0, "You are currently hosting a chat session\n"},
      {0, 1, "You are currently connected to a chat server\n"},
      {1, 1, "You are currently hosting a chat session\n"},
      {0, 0, nullptr},
  };
  for (const auto& c : cases) {
    const char* refusal = HostRefusal(c.hosting, c.connected);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, nullptr) << c.hosting << c.connected;
    } else {
      ASSERT_NE(refusal, nullptr) << c.hosting << c.connected;
      EXPECT_STREQ(refusal, c.refusal);
    }
  }
}

TEST(HostRulesTest, AddressesArePrivatePublicOrNotListed) {
  // Rows sit on both sides of the range edges: 172.15 and 172.32 are public while 172.16 and
  // 172.31 are private. Loopback and 169.254 addresses are a third kind, since they are neither
  // private nor public here.
  const struct {
    Ipv4Octets address;
    AddressKind kind;
  } cases[] = {
      {{10, 1, 2, 3}, AddressKind::kPrivate},       {{172, 15, 0, 1}, AddressKind::kPublic},
      {{172, 16, 0, 1}, AddressKind::kPrivate},     {{172, 31, 255, 255}, AddressKind::kPrivate},
      {{172, 32, 0, 1}, AddressKind::kPublic},      {{192, 168, 1, 5}, AddressKind::kPrivate},
      {{192, 169, 0, 1}, AddressKind::kPublic},     {{81, 2, 3, 4}, AddressKind::kPublic},
      {{127, 0, 1, 1}, AddressKind::kNotListed},    {{169, 254, 1, 1}, AddressKind::kNotListed},
      {{169, 253, 1, 1}, AddressKind::kPublic},     {{11, 0, 0, 1}, AddressKind::kPublic},
  };
  for (const auto& c : cases) {
    // The casts make the octets print as numbers in a failure message; a byte-sized character type
    // would print as raw characters.
    EXPECT_EQ(ClassifyAddress(c.address), c.kind)
        << int(c.address[0]) << "." << int(c.address[1]) << "." << int(c.address[2]) << "."
        << int(c.address[3]);
  }
}

TEST(HostRulesTest, AddressLinesFollowTheLookupThenTheInterfaces) {
  const struct {
    const char* name;
    std::vector<Ipv4Octets> lookedUp;
    std::vector<Ipv4Octets> interfaces;
    std::vector<std::string> lines;
    // Holds a single address, so a later private one replaces an earlier one even though both keep
    // their lines. It is empty when none was found.
    std::string privateAddress;
    std::string publicAddress;
  } cases[] = {
      {"private then public, in the lookup's order",
       {{192, 168, 1, 5}, {81, 2, 3, 4}},
       {},
       {"Private Address: 192.168.1.5", "Public Internet Address: 81.2.3.4"},
       "192.168.1.5",
       "81.2.3.4"},
      {"two privates: the last is kept",
       {{10, 0, 0, 1}, {172, 20, 0, 9}},
       {},
       {"Private Address: 10.0.0.1", "Private Address: 172.20.0.9"},
       "172.20.0.9",
       ""},
      {"a loopback name and one interface",
       {{127, 0, 1, 1}},
       {{192, 168, 0, 7}},
       {"Private Address: 192.168.0.7"},
       "192.168.0.7",
       ""},
      {"an interface already listed by the lookup is not listed again",
       {{81, 2, 3, 4}},
       {{81, 2, 3, 4}, {169, 254, 9, 9}, {10, 9, 9, 9}},
       {"Public Internet Address: 81.2.3.4", "Private Address: 10.9.9.9"},
       "10.9.9.9",
       "81.2.3.4"},
      {"nothing", {}, {}, {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostAddresses addresses = ListHostAddresses(c.lookedUp, c.interfaces);
    std::vector<std::string> lines;
    std::string listText;
    for (const vqString& line : addresses.lines) {
      lines.push_back(Text(line));
      // The list text is the same lines in the same order, each ending in a line feed, the last
      // included; with no addresses it is empty.
      listText += Text(line) + "\n";
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(Text(addresses.listText), listText);
    EXPECT_EQ(Text(addresses.privateAddress), c.privateAddress);
    EXPECT_EQ(Text(addresses.publicAddress), c.publicAddress);
  }
}

TEST(HostRulesTest, TheHostLineNamesTheDomainOnlyWhenItDiffers) {
  const struct {
    // An empty domain, or one equal to the host name "box", adds no suffix; "example.org" gives
    // "box.example.org". Only the conversation text ends in a line feed.
    const char* domain;
    const char* conversation;
    const char* report;
  } cases[] = {
      {"", "Opening chat server on host box\n", "Opening SPPC server on host box"},
      {"example.org", "Opening chat server on host box.example.org\n",
       "Opening SPPC server on host box.example.org"},
      {"box", "Opening chat server on host box\n", "Opening SPPC server on host box"},
  };
  for (const auto& c : cases) {
    const OpeningHostLine line = DescribeOpeningHost(vqString("box"), vqString(c.domain));
    EXPECT_EQ(Text(line.conversation), c.conversation) << c.domain;
    EXPECT_EQ(Text(line.report), c.report) << c.domain;
  }
}

TEST(HostRulesTest, AnEnteredNameIsCutToItsByteLimitOnACharacterBoundary) {
  // The limit counts bytes, not characters. With 253 letters before it, the two-byte character
  // would end at byte 255; cutting at 254 would leave half of it, so 253 bytes are kept. After 252
  // letters it ends exactly at 254 and stays.
  const std::string ascii254(254, 'a');
  const std::string twoByte = "\xC3\xA9";  // one character across bytes 253 and 254
  const struct {
    const char* name;
    std::string entry;
    std::string kept;
  } cases[] = {
      {"254 ASCII bytes stay whole", ascii254, ascii254},
      {"a 255th byte goes", ascii254 + "b", ascii254},
      {"a character across the limit goes whole", std::string(253, 'a') + twoByte,
       std::string(253, 'a')},
      {"a character ending at the limit stays", std::string(252, 'a') + twoByte,
       std::string(252, 'a') + twoByte},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // The entry must be valid UTF-8, because FromUTF8 returns an empty string for malformed bytes.
    EXPECT_EQ(Text(ScreenNameOfEntry(wxString::FromUTF8(c.entry.data(), c.entry.size()))),
              c.kept)
        << c.name;
  }
}

TEST(HostRulesTest, EnterSendsOnlyWithTheBoxUncheckedAndALineFeedInTheText) {
  // The line feed counts anywhere in the text, even alone or in the middle, while a checked box
  // prevents sending whatever the text holds.
  const struct {
    bool checked;
    const char* text;
    bool sends;
  } cases[] = {
      {false, "hello\n", true},  {false, "a\nb", true},  {false, "\n", true},
      {false, "hello", false},   {false, "", false},     {true, "hello\n", false},
      {true, "a\nb", false},     {true, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputAsksToSend(c.checked, wxString(c.text)), c.sends)
        << c.checked << " \"" << c.text << "\"";
  }
}

}  // namespace

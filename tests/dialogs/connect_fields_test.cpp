// The Connect panel's checks without the window, and when a connect may start at all.
#include "dialogs/connect_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_globals.h"
#include "refusal_texts.h"
#include "windows_common/connect_refusal.h"

namespace {

// The name and address texts are spelled out here; kPortRefusal and kKeyRefusal, used in the
// tables below, come from refusal_texts.h.
const char kNameRefusal[] = "You must enter a nickname for this connection\n";
const char kAddressRefusal[] = "You must enter an Internet Address for this connection\n";

// Ten bytes, well within the 8 to 128 allowed, so a row that uses it can be refused only for
// another field.
const std::string kGoodKey = "secret-key";

// Takes the fields in the order in which they are checked: name, address, port, key. Four strings
// in a row are easy to swap by mistake, and the compiler would not notice.
ConnectEntry Entry(std::string name, std::string address, std::string port, std::string key) {
  return ConnectEntry{std::move(name), std::move(address), std::move(port), std::move(key)};
}

// The first two rows leave several fields wrong at once and still expect the nickname text, which
// shows that the name is checked before the others. The later rows keep every field before the
// tested one valid.
TEST(ConnectFields, EachFieldIsCheckedInOrderWithItsText) {
  struct Case {
    const char* what;
    ConnectEntry entry;
    const char* refusal;
  };
  // Port 65535 is refused because the file port is the next one up and 65536 does not exist. The
  // 20-digit port is beyond even a 64-bit integer, so the conversion has to cope with overflow
  // rather than wrap into the valid range.
  const Case cases[] = {
      {"blank name", Entry(" \t ", "", "", ""), kNameRefusal},
      {"empty name first", Entry("", "", "0", "x"), kNameRefusal},
      {"blank address", Entry("home", "  ", "2000", kGoodKey), kAddressRefusal},
      {"empty port", Entry("home", "host", "", kGoodKey), kPortRefusal},
      {"blank port", Entry("home", "host", "   ", kGoodKey), kPortRefusal},
      {"port 1024", Entry("home", "host", "1024", kGoodKey), kPortRefusal},
      {"port 65535 (file port past the end)", Entry("home", "host", "65535", kGoodKey),
       kPortRefusal},
      {"port 0", Entry("home", "host", "0", kGoodKey), kPortRefusal},
      {"port -1", Entry("home", "host", "-1", kGoodKey), kPortRefusal},
      {"port without digits", Entry("home", "host", "abc", kGoodKey), kPortRefusal},
      {"port far too large", Entry("home", "host", "99999999999999999999", kGoodKey),
       kPortRefusal},
      {"key of 7 bytes", Entry("home", "host", "2000", "1234567"), kKeyRefusal},
      {"key of 7 bytes within blanks", Entry("home", "host", "2000", "  1234567 \t"), kKeyRefusal},
      {"key of 129 bytes", Entry("home", "host", "2000", std::string(129, 'k')), kKeyRefusal},
      {"empty key", Entry("home", "host", "2000", ""), kKeyRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectTarget target;
    // A marker that no row could produce: 77 is below the lowest valid port, so finding it
    // afterwards shows that the check wrote nothing before refusing.
    target.port = 77;
    EXPECT_EQ(c.refusal, CheckConnectEntry(c.entry, &target));
    EXPECT_EQ(77, target.port) << "a refusal leaves the target alone";
    EXPECT_TRUE(target.name.empty());
  }
}

TEST(ConnectFields, AcceptedFieldsAreTrimmedAndThePortIsItsLeadingNumber) {
  struct Case {
    const char* what;
    ConnectEntry entry;
    ConnectTarget expected;
  };
  const std::string key128(128, 'k');
  // "é" is two bytes: four of them and one more byte make 9 bytes from 5 characters.
  const std::string multiByte = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x";
  // The accepted side of each limit: ports 1025 and 65534, keys of 8 and 128 bytes. Leading blanks
  // and a plus sign before the digits are allowed, and anything after them is ignored, so "
  // 2000abc" gives 2000. The multi-byte key would be refused if characters were counted, as 5 is
  // less than 8.
  const Case cases[] = {
      {"lowest port", Entry(" home ", "\thost.example ", "1025", kGoodKey),
       {"home", "host.example", kGoodKey, 1025}},
      {"highest port (file port 65535)", Entry("home", "10.0.0.1", "65534", kGoodKey),
       {"home", "10.0.0.1", kGoodKey, 65534}},
      {"digits then letters", Entry("home", "host", "  2000abc", kGoodKey),
       {"home", "host", kGoodKey, 2000}},
      {"plus sign", Entry("home", "host", "+4000", kGoodKey), {"home", "host", kGoodKey, 4000}},
      {"key of 8 bytes within blanks", Entry("home", "host", "2000", " 12345678  "),
       {"home", "host", "12345678", 2000}},
      {"key of 128 bytes", Entry("home", "host", "2000", key128), {"home", "host", key128, 2000}},
      {"key counted in bytes", Entry("home", "host", "2000", multiByte),
       {"home", "host", multiByte, 2000}},
      {"inner blanks kept", Entry("my home", "host", "2000", "two words"),
       {"my home", "host", "two words", 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectTarget target;
    // Here an empty string means accepted, whereas ConnectRefusal below returns null for that.
    EXPECT_EQ("", CheckConnectEntry(c.entry, &target));
    EXPECT_EQ(c.expected.name, target.name);
    EXPECT_EQ(c.expected.address, target.address);
    EXPECT_EQ(c.expected.key, target.key);
    EXPECT_EQ(c.expected.port, target.port);
  }
}

TEST(ConnectFields, AMultiByteKeyShortInBytesIsRefused) {
  // Four two-byte characters: 8 bytes pass; three and a half do not exist, three give 6 bytes.
  ConnectTarget target;
  EXPECT_EQ("", CheckConnectEntry(Entry("a", "b", "2000", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
                                  &target));
  EXPECT_EQ(kKeyRefusal, CheckConnectEntry(Entry("a", "b", "2000", "\xC3\xA9\xC3\xA9\xC3\xA9"),
                                           &target));
}

// Hosting is looked at first, so a host with a connected guest gets the host text. chatRoomMode
// only chooses between the two session texts: set without a connection, as in the second row, it
// blocks nothing.
TEST(ConnectRefusal, NotWhileHostingOrInASession) {
  struct Case {
    int hosting;
    int connected;
    int chatRoomMode;
    const char* refusal;  // null: the connect may start
  };
  const Case cases[] = {
      {0, 0, 0, nullptr},
      {0, 0, 1, nullptr},
      {1, 0, 0, "You must end this host session before connecting\n"},
      {1, 1, 0, "You must end this host session before connecting\n"},
      {0, 1, 0, "You must end this chat session before connecting\n"},
      {0, 1, 1, "You must end this chatroom session before connecting\n"},
  };
  for (const Case& c : cases) {
    // The trace is the three flags as digits, for example "011" for a connected chatroom session.
    SCOPED_TRACE(std::to_string(c.hosting) + std::to_string(c.connected) +
                 std::to_string(c.chatRoomMode));
    // Fresh state for each row, so no flag carries over from the row before.
    AppGlobals app;
    app.hosting = c.hosting;
    app.connected = c.connected;
    app.chatRoomMode = c.chatRoomMode;
    const char* refusal = ConnectRefusal(app);
    if (c.refusal == nullptr) {
      EXPECT_EQ(nullptr, refusal);
    } else {
      ASSERT_NE(nullptr, refusal);
      EXPECT_STREQ(c.refusal, refusal);
    }
  }
}

}  // namespace

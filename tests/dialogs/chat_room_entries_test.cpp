/*
 * Drives CheckChatRoomEntries, which returns null for accepted fields or the text to show for the
 * first field that fails. One table walks each field over its limits and the order of the checks;
 * a second test looks at the trimmed values written to the output entries. No window is needed, as
 * the check takes plain strings.
 */
#include "dialogs/chat_room_entries.h"
#include "tests/common/std_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kNoUserName = "You must enter a username for this connection\n";
constexpr const char* kNoRoomPassword = "You must enter a password for this connection\n";
constexpr const char* kBadPassword =
    "You must enter a valid encryption key for this connection\n"
    "Valid encryption keys range from 8 to 128 characters\n";
constexpr const char* kNoHost = "You must enter an Internet Address for this connection\n";
// The upper limit is 65535 itself, one more than the Connect panel's checks accept, because a
// chatroom connection keeps no second port for files.
constexpr const char* kBadPort =
    "You must enter a valid port number for this connection\n"
    "Valid port numbers range from 1025 to 65535\n";

// One row: the four fields as typed and the expected outcome. port_value is compared only when
// refusal is null, so refused rows carry 0.
struct EntryCase {
  const char* name;
  std::string userName, password, host, port;
  const char* refusal;  // null: accepted
  int port_value;       // when accepted
};

TEST(ChatRoomEntriesTest, EachFieldIsTrimmedAndCheckedInOrder) {
  // Keys on both sides of the two limits: 7 and 129 bytes are refused, 8 and 128 accepted.
  const std::string k7(7, 'k'), k8(8, 'k'), k128(128, 'k'), k129(129, 'k');
  // Four two-byte characters: 8 bytes, so a key.
  const std::string fourUmlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
  // Each row but the last two spoils a single field, so its text can come from that check alone.
  // Trimming comes before counting: two blanks, seven letters and two blanks are 11 bytes as typed
  // but 7 as checked. The port is read as a leading number, so "2000a" gives 2000 while "x" gives
  // none.
  const EntryCase cases[] = {
      {"plain", "alice", "password", "127.0.0.1", "2000", nullptr, 2000},
      {"blanks only name", " \t ", "password", "host", "2000", kNoUserName, 0},
      {"empty password", "alice", "", "host", "2000", kNoRoomPassword, 0},
      {"blanks only password", "alice", "   ", "host", "2000", kNoRoomPassword, 0},
      {"7-byte password", "alice", k7, "host", "2000", kBadPassword, 0},
      {"7 bytes after trimming", "alice", "  " + k7 + "  ", "host", "2000", kBadPassword, 0},
      {"8-byte password", "alice", k8, "host", "2000", nullptr, 2000},
      {"8 multi-byte bytes", "alice", fourUmlauts, "host", "2000", nullptr, 2000},
      {"128-byte password", "alice", k128, "host", "2000", nullptr, 2000},
      {"129-byte password", "alice", k129, "host", "2000", kBadPassword, 0},
      {"blanks only host", "alice", "password", "\t", "2000", kNoHost, 0},
      {"port 1024", "alice", "password", "host", "1024", kBadPort, 0},
      {"port 1025", "alice", "password", "host", "1025", nullptr, 1025},
      {"port 65535 (no file port)", "alice", "password", "host", "65535", nullptr, 65535},
      {"port 65536", "alice", "password", "host", "65536", kBadPort, 0},
      {"port 2000a", "alice", "password", "host", "2000a", nullptr, 2000},
      {"port with blanks", "alice", "password", "host", "  2000  ", nullptr, 2000},
      {"port -1", "alice", "password", "host", "-1", kBadPort, 0},
      {"port x", "alice", "password", "host", "x", kBadPort, 0},
      {"port empty", "alice", "password", "host", "", kBadPort, 0},
      {"port beyond int", "alice", "password", "host", "99999999999", kBadPort, 0},
      // The first field that fails decides.
      {"all empty", "", "", "", "", kNoUserName, 0},
      {"short key and no host", "alice", k7, "", "", kBadPassword, 0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChatRoomEntries entries;
    const char* refusal =
        CheckChatRoomEntries(vqString(c.userName.c_str()), vqString(c.password.c_str()),
                             vqString(c.host.c_str()), vqString(c.port.c_str()), &entries);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, nullptr) << refusal;
      EXPECT_EQ(entries.port, c.port_value);
    } else {
      ASSERT_NE(refusal, nullptr);
      EXPECT_STREQ(refusal, c.refusal);
      // Holds for a bad host or port too, where the password itself was good: a refusal hands no
      // password out.
      EXPECT_TRUE(entries.password.IsEmpty());
    }
  }
}

TEST(ChatRoomEntriesTest, AcceptedValuesAreTheTrimmedTextsAndThePasswordIsSecret) {
  ChatRoomEntries entries;
  // Blanks, tabs and line ends go from both ends, but the blank inside "pass word" stays, which
  // leaves 9 bytes and so a valid key.
  ASSERT_EQ(CheckChatRoomEntries(vqString(" alice "), vqString("\t pass word \n"),
                                 vqString("  room.example  "), vqString(" 49152 "), &entries),
            nullptr);
  EXPECT_EQ(Text(entries.userName), "alice");
  EXPECT_EQ(Text(entries.password), "pass word");
  EXPECT_EQ(Text(entries.host), "room.example");
  EXPECT_EQ(entries.port, 49152);
  // The mark has to be on the output string itself, since the caller goes on working with that
  // copy.
  EXPECT_TRUE(entries.password.IsSecret());
}

}  // namespace

// The Invitation panel's Send decisions: the settings it refuses, who the mail goes to, the body
// as the mail carries it.
#include "dialogs/invitation_rules.h"
#include "tests/common/std_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(InvitationRules, SettingsAreRefusedInOrderAndAuthFollowsTheUserName) {
  struct Case {
    const char* name;
    const char* server;
    const char* returnAddress;
    const char* user;
    const char* password;
    // Null means that the settings are accepted and the mail may go out.
    const char* refusal;
    // Expected even where the settings are refused: it is 1 exactly in the rows with a user name,
    // whether or not a password is given.
    int smtpAuth;
  };
  // Rows with more than one gap fix the order of the checks: server first, then return address,
  // then password. With a user name, no password and no return address, the return address is the
  // one reported.
  const Case cases[] = {
      {"nothing set", "", "", "", "", kNoMailServerText, 0},
      {"no server, the rest set", "", "me@example.test", "me", "pw", kNoMailServerText, 1},
      {"no return address", "mail.example.test", "", "", "", kNoReturnAddressText, 0},
      {"no return address wins over no password", "mail.example.test", "", "me", "",
       kNoReturnAddressText, 1},
      {"user name without password", "mail.example.test", "me@example.test", "me", "",
       kNoSmtpPasswordText, 1},
      {"password without user name", "mail.example.test", "me@example.test", "", "pw", nullptr,
       0},
      {"plain mail", "mail.example.test", "me@example.test", "", "", nullptr, 0},
      {"logged-in mail", "mail.example.test", "me@example.test", "me", "pw", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InvitationSettingsCheck check =
        CheckInvitationSettings(vqString(c.server), vqString(c.returnAddress), vqString(c.user),
                                vqString(c.password));
    if (c.refusal == nullptr) {
      EXPECT_EQ(check.refusal, nullptr);
    } else {
      ASSERT_NE(check.refusal, nullptr);
      EXPECT_STREQ(check.refusal, c.refusal);
    }
    EXPECT_EQ(check.smtpAuth, c.smtpAuth);
  }
}

// The wording is spelled out again here because the table above compares with the constants
// themselves and would pass with any text in them.
TEST(InvitationRules, RefusalTextsAreTheProgramsOwn) {
  EXPECT_STREQ(kNoMailServerText,
               "Your Email Configuration is not complete.\n Please enter a mail server name in "
               "the Config panel.\n");
  EXPECT_STREQ(kNoReturnAddressText,
               "Your Email Configuration is not complete.\n Please enter your return email "
               "address in the Config panel.\n");
  EXPECT_STREQ(kNoSmtpPasswordText,
               "Your SMTP auth configuration is not complete.\n Please enter your SMTP password "
               "in the Config panel.\n");
}

TEST(InvitationRules, TheRecipientIsTheTypedAddressOrTheSelectedEntrysWholeAddress) {
  struct Case {
    const char* name;
    const char* address;
    const char* nickname;
    std::optional<RecipientEntry> selected;
    const char* recipient;
    const char* addedNickname;  // null: Send adds no entry
  };
  const RecipientEntry hyphen{vqString("Anne"), vqString("anne-marie@example.test")};
  const RecipientEntry blank{vqString("Team"), vqString("team list@example.test")};
  // What decides is whether the address field holds anything, blanks included. Three blanks count
  // as typed, so an entry is added although the trimmed recipient is empty; with an empty field
  // the nickname plays no part.
  const Case cases[] = {
      {"typed with a nickname", "ann@example.test", "Ann", std::nullopt, "ann@example.test",
       "Ann"},
      {"typed without a nickname", "ann@example.test", "", std::nullopt, "ann@example.test",
       kSendNickname},
      {"typed wins over a selection", "ann@example.test", "", hyphen, "ann@example.test",
       kSendNickname},
      {"typed with blanks around", "  ann@example.test \t", "Ann", std::nullopt,
       "ann@example.test", "Ann"},
      {"blanks only: Send still adds, the recipient is empty", "   ", "Ann", std::nullopt, "",
       "Ann"},
      {"selected entry with a hyphen", "", "", hyphen, "anne-marie@example.test", nullptr},
      {"selected entry with a blank", "", "ignored", blank, "team list@example.test", nullptr},
      {"nothing typed, nothing selected", "", "Ann", std::nullopt, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecipientChoice choice =
        ChooseRecipient(vqString(c.address), vqString(c.nickname),
                        c.selected.has_value() ? &*c.selected : nullptr);
    EXPECT_EQ(Text(choice.recipient), c.recipient);
    // An ASSERT, because the lines below use the added entry and compare with addedNickname, so
    // the two must agree on whether there is one.
    ASSERT_EQ(choice.entryToAdd.has_value(), c.addedNickname != nullptr);
    if (choice.entryToAdd) {
      EXPECT_EQ(Text(choice.entryToAdd->nickname), c.addedNickname);
      EXPECT_EQ(Text(choice.entryToAdd->address), c.address) << "Add trims it itself";
    }
  }
}

// The mail client sends the body right after its header lines: the body's first line must be
// the empty one that ends them, or the message's first lines would be read as header lines.
TEST(InvitationRules, TheBodyEndsTheHeaderAndCarriesCarriageReturnLineFeedsOnly) {
  struct Case {
    const char* message;
    const char* body;
  };
  // A plain line feed becomes a carriage return and line feed, while an existing pair is kept and
  // not given a second carriage return. Nothing is added at the end of "one line", and lines of
  // dots pass through unchanged, so any doubling of dots is not this function's work.
  const Case cases[] = {
      {"", "\r\n"},
      {"one line", "\r\none line"},
      {"Hello\n.\n..x", "\r\nHello\r\n.\r\n..x"},
      {"ends\n", "\r\nends\r\n"},
      {"\n\nblank lines first", "\r\n\r\n\r\nblank lines first"},
      {"already\r\nended", "\r\nalready\r\nended"},
      {"mixed\r\nand\nplain", "\r\nmixed\r\nand\r\nplain"},
      {"a lone \r stays", "\r\na lone \r stays"},
  };
  for (const Case& c : cases) {
    // The message is streamed as the label of a failing row, as this table has no name column.
    EXPECT_EQ(Text(InvitationBody(vqString(c.message))), c.body) << c.message;
  }
}

}  // namespace

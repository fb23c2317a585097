// The Invitation panel's Send: its refusals, and a start the mail slot refuses.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "dialogs/invitation_panel.h"
#include "invitation_panel_helper.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"
#include "windows_common/toolkit_text.h"

namespace {

using Lines = std::vector<std::string>;

// The box text of a refusal: the text and its two blank parts.
wxString Box(const char* text) { return wxString::FromUTF8(text) + "  "; }

class InvitationSendTest : public GuiTest {
 protected:
  // A frame whose mail settings allow a send (to a server nobody runs), with the list open.
  InvitationPanel* OpenPanel(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    MainFrame* frame = OpenScratchFrame([&adjust](AppGlobals& app) {
      OpenInviteList(app);
      app.mailServer = "127.0.0.1";
      app.returnAddress = "alice@example.test";
      app.screenName = "alice";
      if (adjust) adjust(app);
    });
    InvitationPanel* panel = frame->GetInvitationPanel();
    panel->Show(true);
    return panel;
  }
  // The status window's text once it holds `part`.
  bool StatusHolds(const std::string& part) {
    return PumpUntil([&part] {
      return TextBytes(gMainFrame->StatusWindowText()->GetValue()).find(part) !=
             std::string::npos;
    });
  }
};

TEST_F(InvitationSendTest, IncompleteMailSettingsAreRefusedBeforeAnythingElse) {
  struct Case {
    const char* name;
    const char* server;
    const char* returnAddress;
    const char* user;
    const char* refusal;
  };
  const Case cases[] = {
      {"no server", "", "alice@example.test", "",
       "Your Email Configuration is not complete.\n Please enter a mail server name in the "
       "Config panel.\n"},
      {"no return address", "127.0.0.1", "", "",
       "Your Email Configuration is not complete.\n Please enter your return email address in "
       "the Config panel.\n"},
      {"no password", "127.0.0.1", "alice@example.test", "alice",
       "Your SMTP auth configuration is not complete.\n Please enter your SMTP password in the "
       "Config panel.\n"},
  };
  InvitationPanel* panel = OpenPanel();
  AppGlobals& app = gMainFrame->App();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.mailServer = c.server;
    app.returnAddress = c.returnAddress;
    app.SetShared(app.smtpUserName, c.user);
    TypeEntry(panel, "Ann", "ann@example.test");
    wxTEST_DIALOG(Press(panel, kInvitationSendId), ExpectMessageBox(Box(c.refusal)));
    EXPECT_EQ(panel->AddressText()->GetValue(), "ann@example.test") << "nothing else happened";
    EXPECT_EQ(ListLines(panel), Lines());
    EXPECT_TRUE(panel->IsShown());
  }
}

// Send with an address of blanks: Add refuses it, the fields are emptied all the same, and the
// recipient, trimmed to nothing, is refused.
TEST_F(InvitationSendTest, AnAddressOfBlanksGivesBothRefusalsAndTheReport) {
  InvitationPanel* panel = OpenPanel();
  TypeEntry(panel, "Ann", "   ");
  wxTEST_DIALOG(Press(panel, kInvitationSendId),
                ExpectMessageBox(Box("Could not add database entry.\n Invalid Recipient Email "
                                     "Address.\n")),
                ExpectMessageBox(Box("Could not send email invitation.\n Invalid message "
                                     "recipient.\n")));
  EXPECT_EQ(panel->NicknameText()->GetValue(), "");
  EXPECT_EQ(panel->AddressText()->GetValue(), "");
  EXPECT_TRUE(StatusHolds(": Could not send email invitation\r\n"));
  EXPECT_TRUE(StatusHolds(": Invalid message recipient"));
}

TEST_F(InvitationSendTest, NothingTypedAndNothingSelectedHasNoRecipient) {
  InvitationPanel* panel = OpenPanel([](AppGlobals& app) {
    StoreRecipient(app, "Anne", "anne-marie@example.test");
  });
  wxTEST_DIALOG(Press(panel, kInvitationSendId),
                ExpectMessageBox(Box("Could not send email invitation.\n Invalid message "
                                     "recipient.\n")));
  EXPECT_TRUE(panel->IsShown());
}

}  // namespace

/*
 * Checks how message parts are joined and where the text goes, first with a recording handler and
 * then with the default one.
 */
#include "support/files/message_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> gShown;

// Stores a copy, so the text need not outlive the call.
void Record(const char* text) { gShown.push_back(text); }

TEST(MessageBoxTest, ComposesTheGivenPartsForTheHandler) {
  gShown.clear();
  vqMessageHandler previous = vqMessageBox::SetHandler(Record);
  vqMessageBox::Show("Cannot open file ", "a.txt", "\n");
  vqMessageBox::Show("Message", nullptr, " and text2");
  vqMessageBox::Show("Only the message", nullptr, nullptr);
  vqMessageBox::Show(nullptr, "text1", nullptr);
  vqMessageBox::Show("Usual call", " ", " ");
  // SetHandler returns the handler it replaces, which both restores the earlier one and proves
  // Record was still installed.
  EXPECT_EQ(vqMessageBox::SetHandler(previous), Record);
  EXPECT_EQ(gShown, (std::vector<std::string>{"Cannot open file a.txt\n", "Message and text2",
                                              "Only the message", "text1", "Usual call  "}));
  EXPECT_STREQ(kMessageBoxCaption, "Program Message");
}

TEST(MessageBoxTest, TheDefaultHandlerWritesToStandardError) {
  // Null selects the default handler, which adds the caption and a line end.
  vqMessageBox::SetHandler(nullptr);
  testing::internal::CaptureStderr();
  vqMessageBox::Show("Disk full", nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Program Message: Disk full\n");
}

}  // namespace

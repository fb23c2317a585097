// The chat panel's two sends on the live session: a chat line (Send, or Enter in the input) and a
// typing notice for every character typed. Sealing, framing and the failure lines are the chat
// senders' (sessions/chat/chat_senders.h); here are the window's parts: the "not connected" box,
// the echo in the own-text colour and the emptied input.
#include <string>

#include "app/app_globals.h"
#include "mainwindow/chat_line_text.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/toolkit_text.h"
#include "sessions/chat/chat_senders.h"
#include "support/files/message_box.h"

namespace {

constexpr int kGuiLock = 0;

void ShowNotConnected() {
  vqMessageBox::Show("You are not connected to any chat services\n", " ", " ");
}

}  // namespace

void ChatPanel::SendTextMessage() {
  AppGlobals& app = App();
  if (!app.connected.load()) {
    ShowNotConnected();
    return;
  }
  const std::string input = TextBytes(input_->GetValue());
  vqString sent;
  switch (SendChatText(app, kGuiLock, vqString(input.c_str()), &sent)) {
    case ChatSendResult::kSent:
      // The echo takes the conversation's way, so it follows every line shown before it.
      Frame().AppendConversation(EchoText(app.CopyShared(app.screenName), sent).c_str(),
                                 app.CopyShared(app.localTextColour));
      input_->Clear();
      break;
    case ChatSendResult::kNotConnected:  // the session ended meanwhile
      ShowNotConnected();
      break;
    case ChatSendResult::kNothingToSend:
    case ChatSendResult::kFailed:  // shown and reported by the sender; the input keeps its text
      break;
  }
}

void ChatInputCtrl::OnChar(wxKeyEvent& event) {
  // The character reaches the control whatever happens to the notice.
  event.Skip();
  if (!typingNotices) return;
  auto* panel = dynamic_cast<ChatPanel*>(GetParent());
  if (panel == nullptr) return;
  AppGlobals& app = panel->App();
  if (app.chatRoomMode.load() || !app.connected.load()) return;
  const uint32_t value = TypingNoticeValue(app.allowViewableKey.load() != 0, event.GetKeyCode(),
                                           static_cast<uint32_t>(event.GetUnicodeKey()));
  // Failures are shown and reported by the sender; the session is the receive thread's to end.
  (void)SendTypingNotice(app, kGuiLock, static_cast<int>(value));
}

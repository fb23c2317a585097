// The chat panel's two sends on the live session: a chat line (Send, or Enter in the input) and a
// typing notice for every character typed. Both are handed to the session's sender, which seals
// and sends them in order on a worker (sessions/chat/session_sender.h); here are the window's
// parts: the "not connected" box, the echo in the own-text colour and the emptied input.
//
// A chat line's outcome is waited for a moment (kLineWaitMs), in which it has nearly always gone
// out: the echo and the emptied input then come at once, as the user expects. A line that has not
// gone out by then stays in the input, which takes no typing while it waits; a timer looks for its
// outcome. Sent, it is echoed and the input emptied; not sent (the session ended), the input keeps
// it and takes typing again.
#include <string>

#include "app/app_globals.h"
#include "app/report.h"
#include "mainwindow/chat_line_text.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/main_frame.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/session_sender.h"
#include "support/files/message_box.h"
#include "windows_common/toolkit_text.h"

namespace {

// How long the GUI thread waits for a chat line to go out before it leaves the line to the timer.
constexpr int64_t kLineWaitMs = 50;
// How often the timer looks for the outcome of a line that is still on its way.
constexpr int kPendingPollMs = 50;

void ShowNotConnected() {
  vqMessageBox::Show("You are not connected to any chat services\n", " ", " ");
}

}  // namespace

void ChatPanel::SendTextMessage() {
  // The line on its way is still in the input: nothing new can be sent before its outcome.
  if (pendingLine_) return;
  AppGlobals& app = App();
  if (!app.connected.load()) {
    ShowNotConnected();
    return;
  }
  const std::string input = TextBytes(input_->GetValue());
  std::shared_ptr<ChatLineTicket> ticket;
  switch (QueueChatText(app, kGuiLock, vqString(input.c_str()), &ticket)) {
    case ChatSendResult::kQueued: break;
    case ChatSendResult::kNotConnected:  // the session ended meanwhile
      ShowNotConnected();
      return;
    case ChatSendResult::kSent:
    case ChatSendResult::kNothingToSend:
    case ChatSendResult::kFailed:  // shown and reported; the input keeps its text
      return;
  }
  if (ticket->Wait(kLineWaitMs) != ChatLineTicket::State::kQueued) {
    FinishLine(*ticket);
    return;
  }
  pendingLine_ = std::move(ticket);
  input_->SetEditable(false);
  if (pendingTimer_.GetOwner() != this) {
    pendingTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, &ChatPanel::OnPendingLine, this, pendingTimer_.GetId());
  }
  pendingTimer_.Start(kPendingPollMs);
}

void ChatPanel::OnPendingLine(wxTimerEvent&) {
  if (!pendingLine_ || pendingLine_->Outcome() == ChatLineTicket::State::kQueued) return;
  pendingTimer_.Stop();
  const std::shared_ptr<ChatLineTicket> ticket = std::move(pendingLine_);
  pendingLine_.reset();
  input_->SetEditable(true);
  FinishLine(*ticket);
}

void ChatPanel::FinishLine(const ChatLineTicket& ticket) {
  // Not sent: the sender has shown and reported why; the input keeps the line.
  if (ticket.Outcome() != ChatLineTicket::State::kSent) return;
  AppGlobals& app = App();
  // The echo takes the conversation's way, so it follows every line shown before it.
  Frame().AppendConversation(EchoText(app.CopyShared(app.screenName), ticket.Line()).c_str(),
                             app.CopyShared(app.localTextColour));
  input_->Clear();
}

void ChatInputCtrl::OnChar(wxKeyEvent& event) {
  // The character reaches the control whatever happens to the notice.
  event.Skip();
  // Nothing is typed while the input holds a line on its way.
  if (!typingNotices || !IsEditable()) return;
  auto* panel = dynamic_cast<ChatPanel*>(GetParent());
  if (panel == nullptr) return;
  AppGlobals& app = panel->App();
  if (app.chatRoomMode.load() || !app.connected.load()) return;
  const uint32_t value = TypingNoticeValue(app.allowViewableKey.load() != 0, event.GetKeyCode(),
                                           static_cast<uint32_t>(event.GetUnicodeKey()));
  // The sender reports its failures; the session is the receive thread's to end.
  (void)QueueTypingNotice(app, static_cast<int>(value));
}

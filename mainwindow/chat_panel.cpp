// The chat panel: its controls, their layout, the event tables and the input's change.
#include "mainwindow/chat_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <new>

#include "app/app_globals.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/main_frame.h"
#include "windows_common/toolkit_text.h"

wxBEGIN_EVENT_TABLE(ChatPanel, wxPanel)
  EVT_BUTTON(ID_SEND, ChatPanel::OnSend)
  EVT_BUTTON(ID_HOST, ChatPanel::OnHost)
  EVT_BUTTON(ID_CONNECT, ChatPanel::OnConnect)
  EVT_BUTTON(ID_CONFIG, ChatPanel::OnConfig)
  EVT_BUTTON(ID_INVITE, ChatPanel::OnInvite)
  EVT_BUTTON(ID_END, ChatPanel::OnEnd)
  EVT_BUTTON(ID_STATS, ChatPanel::OnStats)
  EVT_TEXT(ID_CHAT_INPUT, ChatPanel::OnInputChanged)
  EVT_BUTTON(ID_CHATROOM, ChatPanel::OnChatRoom)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(ChatInputCtrl, wxTextCtrl)
  EVT_CHAR(ChatInputCtrl::OnChar)
wxEND_EVENT_TABLE()

namespace {

// Sizes the panel was drawn with; each control is at least this large (a label in the desktop's
// font may need more).
const wxSize kInputSize(530, 100);
const wxSize kSendSize(116, 25);
const wxSize kMultiLineSize(250, 25);
const wxSize kSessionButtonSize(55, 25);
const wxSize kChatRoomSize(65, 25);
constexpr int kBorder = 4;
constexpr int kSendGap = 20;  // between Send and the check box

void AtLeast(wxWindow* window, const wxSize& size) {
  const wxSize best = window->GetBestSize();
  window->SetMinSize(wxSize(std::max(best.x, size.x), std::max(best.y, size.y)));
}

template <typename Control>
void DeleteControl(Control*& control) {
  delete control;
  control = nullptr;
}

MainFrame* FrameOf(wxWindow* window) {
  return dynamic_cast<MainFrame*>(wxGetTopLevelParent(window));
}

}  // namespace

ChatInputCtrl::ChatInputCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                             const wxPoint& position, const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, position, size, style) {}

ChatInputCtrl::~ChatInputCtrl() = default;

ChatPanel::ChatPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                     long style, const wxString& name)
    : wxPanel(parent, id, position, size, style, name), frame_(FrameOf(parent)) {}

ChatPanel::~ChatPanel() {
  // In the reverse of the creation order: the session buttons are children of the session box
  // and go before it.
  DeleteControl(chatRoomButton_);
  DeleteControl(statsButton_);
  DeleteControl(endButton_);
  DeleteControl(inviteButton_);
  DeleteControl(configButton_);
  DeleteControl(connectButton_);
  DeleteControl(hostButton_);
  DeleteControl(sessionBox_);
  DeleteControl(multiLineBox_);
  DeleteControl(sendButton_);
  DeleteControl(input_);
}

AppGlobals& ChatPanel::App() const { return frame_->App(); }

void ChatPanel::SayLine(const char* text) const {
  vqString line(text);
  line << "\n";
  frame_->AppendConversation(line.c_str(), kBlack);
}

void ChatPanel::SayLine(const vqString& text) const { SayLine(text.c_str()); }

void ChatPanel::OnInputChanged(wxCommandEvent& event) {
  const bool multiLine = multiLineBox_ != nullptr && multiLineBox_->GetValue();
  if (!InputAsksToSend(multiLine, event.GetString()) || sendQueued_) return;
  // Not inside the toolkit's text-changed signal: the send may open a message box or empty the
  // input, neither of which belongs there.
  sendQueued_ = true;
  CallAfter(&ChatPanel::SendDeferred);
}

void ChatPanel::SendDeferred() {
  sendQueued_ = false;
  // The input may have changed again meanwhile (the box checked, the line feed removed).
  const bool multiLine = multiLineBox_ != nullptr && multiLineBox_->GetValue();
  if (input_ == nullptr || !InputAsksToSend(multiLine, input_->GetValue())) return;
  SendTextMessage();
}

bool InputAsksToSend(bool multiLineChecked, const wxString& text) {
  return !multiLineChecked && text.find('\n') != wxString::npos;
}

ChatPanel* CreateChatPanel(wxWindow* parent) {
  MainFrame* frame = FrameOf(parent);
  if (frame == nullptr) return nullptr;
  AppGlobals& app = frame->App();
  // No size of its own: the splitter gives the panel its lower part (a size given here would
  // become the panel's minimum and push the sash to the top).
  auto* panel = new (std::nothrow) ChatPanel(parent, ID_CHAT_PANEL, wxPoint(0, 0), wxDefaultSize,
                                             wxTAB_TRAVERSAL, wxPanelNameStr);
  if (panel == nullptr) return nullptr;

  // Created in the tab order.
  panel->input_ = new ChatInputCtrl(panel, ID_CHAT_INPUT, wxEmptyString, wxPoint(4, 5), kInputSize,
                                    wxTE_MULTILINE | wxTE_RICH | wxHSCROLL);
  panel->input_->typingNotices = 1;
  panel->input_->SetFont(MakeFont(app.CopyShared(app.userFont)));
  panel->input_->SetBackgroundColour(ToColour(app.CopyShared(app.backgroundColour)));

  panel->sendButton_ = new wxButton(panel, ID_SEND, "<Send>", wxPoint(4, 110));
  AtLeast(panel->sendButton_, kSendSize);
  panel->multiLineBox_ = new wxCheckBox(panel, wxID_ANY, "Process multi-line text",
                                        wxPoint(140, 110));
  AtLeast(panel->multiLineBox_, kMultiLineSize);
  // The flag asks for a checked box once, for this panel.
  panel->multiLineBox_->SetValue(app.chatPanelFlag.load() == 1);
  app.chatPanelFlag = 0;

  panel->sessionBox_ = new wxStaticBox(panel, wxID_ANY, "Session", wxPoint(4, 155));
  wxStaticBox* box = panel->sessionBox_;
  auto sessionButton = [box](int id, const char* label, const wxSize& size) {
    // As narrow as the label allows: the desktop's wider buttons would push Stats out of a
    // window of the default width.
    auto* button = new wxButton(box, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    AtLeast(button, size);
    return button;
  };
  panel->hostButton_ = sessionButton(ID_HOST, "Host", kSessionButtonSize);
  panel->connectButton_ = sessionButton(ID_CONNECT, "Connect", kSessionButtonSize);
  panel->configButton_ = sessionButton(ID_CONFIG, "Config", kSessionButtonSize);
  panel->inviteButton_ = sessionButton(ID_INVITE, "Invite", kSessionButtonSize);
  panel->endButton_ = sessionButton(ID_END, "End", kSessionButtonSize);
  if (app.chatPanelOption.load() != 0) {
    panel->chatRoomButton_ = sessionButton(ID_CHATROOM, "ChatRoom", kChatRoomSize);
  }
  panel->statsButton_ = sessionButton(ID_STATS, "Stats", kSessionButtonSize);

  // The input takes the room the panel has to spare; Stats stands last on the right of its row.
  auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
  sendRow->Add(panel->sendButton_, 0, wxALIGN_CENTER_VERTICAL);
  sendRow->AddSpacer(kSendGap);
  sendRow->Add(panel->multiLineBox_, 0, wxALIGN_CENTER_VERTICAL);

  auto* sessionRow = new wxStaticBoxSizer(box, wxHORIZONTAL);
  sessionRow->SetMinSize(wxSize(kInputSize.x, 60));
  for (wxButton* button : {panel->hostButton_, panel->connectButton_, panel->configButton_,
                           panel->inviteButton_, panel->endButton_}) {
    sessionRow->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
  }
  if (panel->chatRoomButton_ != nullptr) {
    sessionRow->AddStretchSpacer(1);
    sessionRow->Add(panel->chatRoomButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
  }
  sessionRow->AddStretchSpacer(1);
  sessionRow->Add(panel->statsButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(panel->input_, 1, wxEXPAND | wxALL, kBorder);
  column->Add(sendRow, 0, wxLEFT | wxRIGHT, kBorder);
  column->Add(sessionRow, 0, wxEXPAND | wxALL, kBorder);
  panel->SetSizer(column);
  panel->Layout();

  // Typing goes to the input from the start.
  panel->input_->SetFocus();
  return panel;
}

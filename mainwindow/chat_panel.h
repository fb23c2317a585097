// ChatPanel: the main frame's lower pane: the message input, the Send button, the "Process
// multi-line text" check box and the session buttons in the "Session" box. ChatInputCtrl: the
// message input, which sends a typing notice for every character typed into it.
//
// CreateChatPanel builds the panel once, inside the main frame (its parent is the frame's
// splitter); the controls are laid out by sizers in their creation order, which is also the tab
// order, each at least the size the panel was drawn with. The handlers live in one source per
// family (chat_panel.cpp: the panel and the input's change; chat_host.cpp: Host).
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>

class AppGlobals;
class ChatLineTicket;
class MainFrame;
class vqString;
class wxButton;
class wxCheckBox;
class wxStaticBox;

// Window ids of the panel and its controls: 10000 and up, each number's last digits as the panel
// was drawn with (100000 and up), since the toolkit refuses ids from 32767 on.
inline constexpr int ID_CHAT_PANEL = 10000;
inline constexpr int ID_CHAT_INPUT = 10001;
inline constexpr int ID_SEND = 10002;
inline constexpr int ID_HOST = 10003;
inline constexpr int ID_CONNECT = 10004;
inline constexpr int ID_CONFIG = 10005;
inline constexpr int ID_INVITE = 10006;
inline constexpr int ID_END = 10007;
inline constexpr int ID_STATS = 10008;
inline constexpr int ID_CHATROOM = 10009;

// The screen name the program starts with until the user chooses one.
inline constexpr const char* kBuiltInScreenName = "Quorin";

class ChatInputCtrl : public wxTextCtrl {
 public:
  ChatInputCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                const wxSize& size, long style);
  ~ChatInputCtrl() override;

  // 1 from creation on: every character typed is announced to the partner as a typing notice.
  int typingNotices = 0;

 private:
  // A typed character: the typing notice, then the character goes on to the control.
  void OnChar(wxKeyEvent& event);

  wxDECLARE_EVENT_TABLE();
};

class ChatPanel : public wxPanel {
 public:
  // The panel window alone; CreateChatPanel adds the controls.
  ChatPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
            long style, const wxString& name);
  ~ChatPanel() override;

  // The controls, null until CreateChatPanel made them (the ChatRoom button stays null without
  // AppGlobals::chatPanelOption).
  ChatInputCtrl* Input() const { return input_; }
  wxStaticBox* SessionBox() const { return sessionBox_; }
  wxButton* SendButton() const { return sendButton_; }
  wxButton* HostButton() const { return hostButton_; }
  wxButton* ConnectButton() const { return connectButton_; }
  wxButton* ConfigButton() const { return configButton_; }
  wxButton* InviteButton() const { return inviteButton_; }
  wxButton* EndButton() const { return endButton_; }
  wxButton* StatsButton() const { return statsButton_; }
  wxCheckBox* MultiLineBox() const { return multiLineBox_; }
  wxButton* ChatRoomButton() const { return chatRoomButton_; }

  // The main frame the panel lives in, and its state.
  MainFrame& Frame() const { return *frame_; }
  AppGlobals& App() const;
  // Appends `text` and "\n" to the conversation in black (the GUI thread's own lines).
  void SayLine(const char* text) const;
  void SayLine(const vqString& text) const;

  // Sends the input's text as a chat line on the live session, through the session's sender; once
  // it went out it is echoed and the input is emptied (chat_send.cpp). Nothing is sent while an
  // earlier line is still on its way (PendingLine).
  void SendTextMessage();
  // True while a line the partner has not taken yet waits in the input (which takes no typing).
  bool PendingLine() const { return static_cast<bool>(pendingLine_); }
  // Ends the running services (a file transfer, the live session, the hosting), asking first when
  // `ask` is set.
  void EndSession(int ask);
  // While the screen name is still the built-in one: asks for a name. On OK the name (cut to
  // kMaxScreenNameLength bytes on a character boundary) becomes the screen name and is written as
  // "ScreenName" into the configuration file as it is; returns true. A name the file could not
  // give back (ScreenNameProblem) is refused with a box that says why, and asked for again.
  // Returns false when no name was asked for or the user cancelled (nothing changes then).
  bool AskScreenName();

  // True while a handler of the panel waits with the event loop turning (Host's bind attempts):
  // a close of the frame meanwhile is held back until the handler has returned.
  bool IsWaiting() const { return waiting_; }

  // The local address the chat server listens on: null (every local address) unless a test
  // chooses "127.0.0.1". The text must outlive the panel.
  void SetListenHost(const char* host) { listenHost_ = host; }
  const char* ListenHost() const { return listenHost_; }

 private:
  friend ChatPanel* CreateChatPanel(wxWindow* parent);

  // ---- Event handlers, in the order of the event table ----
  void OnSend(wxCommandEvent& event);
  void OnHost(wxCommandEvent& event);
  void OnConnect(wxCommandEvent& event);
  void OnConfig(wxCommandEvent& event);
  void OnInvite(wxCommandEvent& event);
  void OnEnd(wxCommandEvent& event);
  void OnStats(wxCommandEvent& event);
  void OnInputChanged(wxCommandEvent& event);
  void OnChatRoom(wxCommandEvent& event);

  // The send that a changed input asked for, run after the change event has returned.
  void SendDeferred();
  // The timer's look at the line on its way; once it has an outcome, FinishLine.
  void OnPendingLine(wxTimerEvent& event);
  // A line's outcome in the window: sent, the echo and an emptied input; not sent, nothing.
  void FinishLine(const ChatLineTicket& ticket);

  MainFrame* frame_ = nullptr;
  ChatInputCtrl* input_ = nullptr;
  wxStaticBox* sessionBox_ = nullptr;
  wxButton* sendButton_ = nullptr;
  wxButton* hostButton_ = nullptr;
  wxButton* connectButton_ = nullptr;
  wxButton* configButton_ = nullptr;
  wxButton* inviteButton_ = nullptr;
  wxButton* endButton_ = nullptr;
  wxButton* statsButton_ = nullptr;
  wxCheckBox* multiLineBox_ = nullptr;
  wxButton* chatRoomButton_ = nullptr;
  // A deferred send is queued: further changes before it runs ask for no second one.
  bool sendQueued_ = false;
  const char* listenHost_ = nullptr;
  bool waiting_ = false;  // see IsWaiting
  std::shared_ptr<ChatLineTicket> pendingLine_;  // a line on its way, or null
  wxTimer pendingTimer_;

  wxDECLARE_EVENT_TABLE();
};

// Builds the chat panel with its controls as a child of `parent` (the main frame's splitter, or
// another window inside a MainFrame). Returns null, building nothing, when the panel cannot be
// made. REQUIRES: GUI thread; `parent` lies inside a MainFrame.
ChatPanel* CreateChatPanel(wxWindow* parent);

// The screen name an entered text gives: its UTF-8 bytes cut to kMaxScreenNameLength bytes on a
// character boundary.
vqString ScreenNameOfEntry(const wxString& entry);

// Whether a change of the input leaves a text that Enter should send: the multi-line box is
// unchecked and the text holds a line feed anywhere.
bool InputAsksToSend(bool multiLineChecked, const wxString& text);

// MainFrame: the program's one main window and the owner of every other window and of the
// program's state (AppGlobals).
//
// The constructor builds, in a fixed order: the frame, the icon, the menus, the splitter, the
// status-window font, the conversation pane, the hidden dialogs and panels, the lower pane, the
// status window, the page setup dialog, the split, the toolbar, the status bar and the warning
// banner. The frame is also the windows as the application core and the sessions see them
// (WindowServices): every call there may come from any thread; on the GUI thread it acts at once,
// after what the dispatcher holds, elsewhere a copy of its arguments is posted through the
// dispatcher and it returns without waiting. After the close the methods that return a result
// return 0 and nothing more reaches the windows. The dialogs it makes see it as their DialogHost.
//
// Closing (the close box, File > Exit, or the application's exit) stops every service and waits
// for it, drops the dispatcher's queue, deletes AppGlobals and destroys the frame.
//
// Thread safety: the WindowServices methods from any thread (see app/window_services.h); every
// other member on the GUI thread only.
#pragma once

#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/window_services.h"
#include "dialogs/dialog_host.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/memory_return_worker.h"

class AppGlobals;
class ChatPanel;
class ChatRoomConnectPanel;
class ConfigPanel;
class ConnectPanel;
class EventWindow;
class ExtAppsDialog;
class GuiDispatcher;
class InvitationPanel;
class MainStatusBar;
class MainSplitter;
class OnlineStatsDialog;
enum class ColourKind;
class PageSetupDialog;
class SendFileDialog;
class StatusWindow;
class wxFont;
class wxIconizeEvent;
class wxTextCtrl;
class wxWindowDestroyEvent;
class vqString;

class MainFrame : public wxFrame, public WindowServices, public DialogHost {
 public:
  // Builds the frame over `app`, which it owns from here on, with the toolkit's window arguments
  // (parent, id, title, position, size, style). `dispatcher` carries worker output to the GUI
  // thread. REQUIRES: GUI thread, which is the dispatcher's.
  MainFrame(std::unique_ptr<AppGlobals> app, std::shared_ptr<GuiDispatcher> dispatcher,
            wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
            const wxSize& size, long style);
  // Releases the state as the close does when the close never ran.
  ~MainFrame() override;

  // The program's state. REQUIRES: the close has not run.
  AppGlobals& App() override { return *app_; }
  GuiDispatcher& Dispatcher() override { return *dispatcher_; }

  // The windows the frame owns; each is null until it is built (and when it could not be made).
  MainSplitter* Splitter() const { return splitter_; }
  ConversationTextCtrl* ConversationPane() const { return conversationPane_; }
  wxWindow* ChatPanelWindow() const;
  ChatPanel* GetChatPanel() const { return chatPanel_; }
  ConnectPanel* GetConnectPanel() const { return connectPanel_; }
  ChatRoomConnectPanel* GetChatRoomPanel() const { return chatRoomPanel_; }
  EventWindow* GetEventWindow() const override { return eventWindow_; }
  OnlineStatsDialog* GetStatsDialog() const { return statsDialog_; }
  ConfigPanel* GetConfigPanel() const { return configPanel_; }
  InvitationPanel* GetInvitationPanel() const { return invitationPanel_; }
  ExtAppsDialog* GetExtAppsDialog() const { return extAppsDialog_; }
  SendFileDialog* GetSendFileDialog() const { return sendFileDialog_; }
  StatusWindow* GetStatusWindow() const override { return statusWindow_; }
  PageSetupDialog* GetPageSetupDialog() const { return pageSetupDialog_; }
  const wxFont& StatusWindowFont() const { return *statusWindowFont_; }
  // 1 while the toolbar is built horizontally, 0 vertically.
  int HorizontalToolBar() const { return horizontalToolBar_; }
  // Deletes any toolbar and builds a new one of the ten tools in the orientation of
  // HorizontalToolBar().
  void BuildToolBar();

  // Stops every service, drops the dispatcher's queue and every later post, deletes AppGlobals
  // (clearing gAppGlobals), clears gMainFrame and destroys the frame with the windows it owns.
  // Runs once; later calls do nothing.
  void CloseDown();
  bool IsClosing() const { return closing_.load(); }

  // ---- WindowServices ----
  int AppendStatusWindowLine(const char* text, int lockStream, int newlineFirst) override;
  int WriteStatusBar(const char* text, int lockStream) override;
  int SetBusyIndicator(int busy, int lockStream) override;
  int SetConnectionIndicator(int state, int lockStream) override;
  void AppendConversation(const char* text, Rgb textColour) override;
  bool IsMinimised() override;
  void AppendEventText(const char* text) override;
  void ShowMessage(const char* text) override;
  int StopFileTransfer(int force, int ask, int reportFlag) override;
  int StopSppcServer(int force, int ask) override;
  int StopSppcTk(int force, int ask) override;
  int StopSendmail(int force, int ask) override;

  // Stops the file transfer, the chat server, the live session and the mail thread, in this order
  // (mainwindow/service_stops.h): with `ask` each puts its question first; without `force` the
  // first stop refused or failed ends it with 0. Returns 1 otherwise, and 0 once the state is
  // gone. REQUIRES: GUI thread.
  int StopAllThreads(int force, int ask);

  // The output methods in the forms GUI-thread callers hold their text in; the same rules as the
  // byte forms above (frame_output.cpp).
  int AppendStatusWindowLine(const wxString& text, int lockStream, int newlineFirst);
  int AppendStatusWindowLineCStr(const vqString& text, int lockStream, int newlineFirst);
  int WriteStatusBar(const wxString& text, int lockStream) override;
  int WriteStatusBarCStr(const vqString& text, int lockStream);
  // Keeps the status window's text for the output methods and the View commands.
  void CacheStatusWindowText();
  // The status window's text control; null while there is no status window.
  wxTextCtrl* StatusWindowText() const { return statusWindowText_; }
  MainStatusBar* GetMainStatusBar() const { return statusBar_; }

  // ---- Conversation fonts and colours (frame_format.cpp) ----
  // The font of the conversation and the input; the input keeps the own-text colour. GUI thread.
  void ApplyTextFont(const wxFont& font);
  // A chooser's OK: the members and the controls take the choice. False (nothing changed) for an
  // unset font or colour. A custom colour left unset keeps the member's value.
  bool ApplyFontChoice(const wxFont& chosen);
  bool ApplyColourChoice(ColourKind kind, const wxColour& chosen,
                         const wxColour (&custom)[kCustomColourCount]);

 private:
  // GUI-thread bodies of the output methods.
  void ShowStatusWindowLine(const std::string& text, int newlineFirst);
  void ShowBusy(int busy);
  void ShowConnectionState(int state);
  void ShowStatusText(const std::string& text);
  // The status window went (a forced close): its pointers are cleared.
  void OnStatusWindowGone(wxWindowDestroyEvent& event);
  // Destroys the status window (the frame's close).
  void DestroyStatusWindow();
  // Builds the conversation pane as the splitter's upper pane, with the welcome line.
  void CreateConversationWindow();
  // The splitter's lower pane.
  void CreateLowerPane();

  // GUI-thread body of AppendConversation.
  void ShowConversationLine(const std::string& text, Rgb textColour);

  // Stops, state release and the globals of the close, without destroying the frame.
  void ReleaseState();
  // True while a handler waits with the event loop turning (the event window's wait, Host's bind
  // attempts) or the preferences panel commits (its rewrite on a worker, then the box that tells
  // its outcome): a close then waits until that is over (frame_close.cpp).
  bool HandlerWaits() const;

  // ---- Event handlers, in the order of the event table (frame_events.cpp) ----
  void OnClose(wxCloseEvent& event);
  // A close held back by a handler's wait, tried again (frame_close.cpp).
  void OnCloseRetry(wxTimerEvent& event);
  // File
  void OnSaveSession(wxCommandEvent& event);
  void OnSaveSessionAs(wxCommandEvent& event);
  void OnSendFile(wxCommandEvent& event);
  void OnBrowseFiles(wxCommandEvent& event);
  void OnStopFileTransfer(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  // Edit
  void OnPreferences(wxCommandEvent& event);
  void OnApplications(wxCommandEvent& event);
  // Format
  void OnSelectFont(wxCommandEvent& event);
  void OnSelectSenderFontColor(wxCommandEvent& event);
  void OnSelectMyFontColor(wxCommandEvent& event);
  void OnSelectBackgroundColor(wxCommandEvent& event);
  // View
  void OnClear(wxCommandEvent& event);
  void OnViewToolbar(wxCommandEvent& event);
  void OnMoveToolbar(wxCommandEvent& event);
  void OnViewStatusWindow(wxCommandEvent& event);
  void OnCloseStatusWindow(wxCommandEvent& event);
  void OnClearStatusWindow(wxCommandEvent& event);
  // Help
  void OnAbout(wxCommandEvent& event);
  void OnHelpTopics(wxCommandEvent& event);
  void OnWinSockInfo(wxCommandEvent& event);
  void OnContact(wxCommandEvent& event);
  void OnHomePage(wxCommandEvent& event);
  // Print
  void OnPrint(wxCommandEvent& event);
  void OnPrintPreview(wxCommandEvent& event);
  void OnPageSetup(wxCommandEvent& event);
  void OnPrinterSetup(wxCommandEvent& event);
  // True when the program's print data holds a supported paper; else the paper box, false.
  bool CheckPaperSize();
  // Minimising, seen by IsMinimised.
  void OnIconize(wxIconizeEvent& event);

  std::unique_ptr<AppGlobals> app_;
  std::shared_ptr<GuiDispatcher> dispatcher_;

  MainSplitter* splitter_ = nullptr;
  ChatPanel* chatPanel_ = nullptr;  // the splitter's lower pane
  ConversationTextCtrl* conversationPane_ = nullptr;
  // The worker that gives the memory of a cleared pane back to the system (OnClear); the frame
  // waits for it when it goes.
  MemoryReturnWorker memoryReturn_;
  ConnectPanel* connectPanel_ = nullptr;
  ChatRoomConnectPanel* chatRoomPanel_ = nullptr;
  EventWindow* eventWindow_ = nullptr;
  OnlineStatsDialog* statsDialog_ = nullptr;
  InvitationPanel* invitationPanel_ = nullptr;
  ExtAppsDialog* extAppsDialog_ = nullptr;
  SendFileDialog* sendFileDialog_ = nullptr;
  StatusWindow* statusWindow_ = nullptr;
  wxTextCtrl* statusWindowText_ = nullptr;
  MainStatusBar* statusBar_ = nullptr;
  ConfigPanel* configPanel_ = nullptr;
  PageSetupDialog* pageSetupDialog_ = nullptr;
  int horizontalToolBar_ = 1;
  std::unique_ptr<wxFont> statusWindowFont_;

  std::atomic<bool> minimised_{false};  // set by the iconize event, read from any thread
  std::atomic<bool> closing_{false};
  bool closeAsking_ = false;  // the close is putting its questions (GUI thread)
  wxTimer closeRetry_;        // a close held back by a handler's wait tries again

  wxDECLARE_EVENT_TABLE();
};

// The program's main frame, or null before it exists and after its close: set by OpenMainFrame at
// start-up, cleared by the close. No window reads it (the dialogs see the frame as their
// DialogHost); it is the frame as the toolkit's start-up leaves it. GUI thread.
extern MainFrame* gMainFrame;

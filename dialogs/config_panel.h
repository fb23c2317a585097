// ConfigPanel: the preferences dialog, "Quorin Config Panel". Five notebook pages (Session,
// Program, E-Mail, Logging, Security) show the user-editable part of the configuration; Accept
// commits the changes, Close asks whether to commit them, Cancel shows the stored configuration
// again, Default puts in the built-in values, Browse picks the profile folder.
//
// The main frame makes it once, hidden, and shows it modally through ShowPanel; the close box,
// Close and a successful Accept hide it again. The decisions live in plain code tested without a
// display: dialogs/preference_values.h (what the controls hold, the change test, the built-in
// values) and dialogs/preference_commit.h (checks and commit).
//
// A commit (Accept, or Yes on closing) applies the settings at once and rewrites the
// configuration file on a worker, which may wait seconds for another instance that holds the
// file. Until its outcome has come back and been told, the panel is committing: it shows that it
// is saving and takes no input (its controls are disabled, its buttons' handlers do nothing), a
// close box pressed meanwhile is honoured once the commit has ended, and the frame holds its own
// close back (IsCommitting).
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <memory>

class AppGlobals;
class ConfigRewriteWorker;
class DialogHost;
class GuiDispatcher;
class wxButton;
class wxCheckBox;
class wxCloseEvent;
class wxCommandEvent;
class wxNotebook;
class wxPanel;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;
struct PreferenceValues;

class ConfigPanel : public wxDialog {
 public:
  // The dialog with these window arguments, on the configuration of `app`, with every control
  // (CreateControls); the rewrites' outcomes come back through `dispatcher`, which outlives the
  // panel. The range texts in the port and key labels are fixed here.
  ConfigPanel(AppGlobals& app, GuiDispatcher& dispatcher, wxWindow* parent, wxWindowID id,
              const wxString& title, const wxPoint& position, const wxSize& size, long style,
              const wxString& name);
  // Waits for a rewrite still under way (see ConfigRewriteWorker).
  ~ConfigPanel() override;

  // The controls from the configuration, then the panel shown modally: returns once it is
  // hidden again. A panel already shown is only raised.
  void ShowPanel();
  // Copies the configuration into the controls (PreferenceValues as StoredPreferenceValues).
  void LoadControls();
  // 1 when the controls differ from the configuration (PreferencesModified), else 0.
  int IsModified();
  // StartPreferenceCommit of the controls: true when the commit is under way (once it has ended
  // the panel hides when every setting was applied, else it stays open with the entries); false
  // when it was refused (a message was shown) or another commit is under way.
  bool StartCommit();
  // True from the start of a commit (its checks) until its outcome has been told.
  bool IsCommitting() const { return committing_; }
  // Asks whether to commit changes, then hides the panel; after Yes the commit decides, as after
  // Accept (a refused commit keeps the panel open with the entries).
  void ConfirmClose();

  // What the controls hold, and putting values into them.
  PreferenceValues ReadValues() const;
  void ShowValues(const PreferenceValues& values);

  // The controls, for the windows' tests.
  wxNotebook* Notebook() const { return notebook; }
  wxTextCtrl* ScreenNameField() const { return screenNameField; }
  wxTextCtrl* PortField() const { return portField; }
  wxTextCtrl* KeyField() const { return keyField; }
  wxTextCtrl* BannerField() const { return bannerField; }
  wxTextCtrl* ProfileDirField() const { return profileDirField; }
  wxTextCtrl* MailServerField() const { return mailServerField; }
  wxTextCtrl* ReturnAddressField() const { return returnAddressField; }
  wxTextCtrl* IpAddressField() const { return ipAddressField; }
  wxTextCtrl* MailUserField() const { return mailUserField; }
  wxTextCtrl* MailPasswordField() const { return mailPasswordField; }
  wxCheckBox* AudioCheck() const { return audioCheck; }
  wxCheckBox* UploadsCheck() const { return uploadsCheck; }
  wxCheckBox* AutoLaunchCheck() const { return autoLaunchCheck; }
  wxCheckBox* EchoKeysCheck() const { return echoKeysCheck; }
  wxCheckBox* LoggingCheck() const { return loggingCheck; }
  wxCheckBox* RememberKeyCheck() const { return rememberKeyCheck; }
  wxCheckBox* RememberMailCheck() const { return rememberMailCheck; }
  wxRadioBox* EncryptionModeBox() const { return encryptionModeBox; }
  wxStaticText* PortLabel() const { return portLabel; }
  wxStaticText* KeyLabel() const { return keyLabel; }
  wxButton* AcceptButton() const { return acceptButton; }
  // Shown while a commit saves.
  wxStaticText* SavingLabel() const { return savingLabel; }

 private:
  // Builds the notebook, its pages and every control, in tab order, and lays them out.
  void CreateControls();
  void CreateSessionPage();
  void CreateProgramPage();
  void CreateMailPage();
  void CreateLoggingPage();
  void CreateSecurityPage();
  // Ends the modal run, or hides a panel shown without one.
  void HidePanel();
  // The look of a commit that saves: controls disabled and the saving line shown, or back.
  void ShowSaving(bool saving);
  // A commit's end, after its outcome was told (or its refusal): the panel takes input again, and
  // hides when every setting was applied or its close box was pressed meanwhile.
  void EndCommit(int applied);

  void OnAccept(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCloseButton(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnDefault(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);

  AppGlobals& app_;
  std::unique_ptr<ConfigRewriteWorker> rewriter_;
  bool committing_ = false;
  bool closeAsked_ = false;  // the close box was pressed while committing

  // The child windows (the dialog owns them).
  wxNotebook* notebook = nullptr;
  wxButton* acceptButton = nullptr;
  wxButton* closeButton = nullptr;
  wxButton* cancelButton = nullptr;
  wxButton* defaultButton = nullptr;
  wxStaticText* savingLabel = nullptr;
  wxPanel* sessionPage = nullptr;
  wxPanel* programPage = nullptr;
  wxPanel* mailPage = nullptr;
  wxPanel* loggingPage = nullptr;
  wxPanel* securityPage = nullptr;
  wxTextCtrl* screenNameField = nullptr;
  wxTextCtrl* portField = nullptr;
  wxTextCtrl* keyField = nullptr;
  wxTextCtrl* bannerField = nullptr;
  wxTextCtrl* profileDirField = nullptr;
  wxTextCtrl* mailServerField = nullptr;
  wxTextCtrl* returnAddressField = nullptr;
  wxTextCtrl* ipAddressField = nullptr;
  wxStaticText* screenNameLabel = nullptr;
  wxStaticText* portLabel = nullptr;
  wxStaticText* keyLabel = nullptr;
  wxStaticText* bannerLabel = nullptr;
  wxStaticText* profileDirLabel = nullptr;
  wxStaticText* mailServerLabel = nullptr;
  wxStaticText* returnAddressLabel = nullptr;
  wxStaticText* ipAddressLabel = nullptr;
  wxButton* browseButton = nullptr;
  wxCheckBox* audioCheck = nullptr;
  wxCheckBox* uploadsCheck = nullptr;
  wxCheckBox* autoLaunchCheck = nullptr;
  wxCheckBox* echoKeysCheck = nullptr;
  wxStaticText* loggingLabel = nullptr;
  wxCheckBox* loggingCheck = nullptr;
  wxRadioBox* encryptionModeBox = nullptr;
  wxCheckBox* rememberKeyCheck = nullptr;
  wxCheckBox* rememberMailCheck = nullptr;
  wxStaticText* mailNoteLabel1 = nullptr;
  wxStaticText* mailNoteLabel2 = nullptr;
  wxStaticText* mailUserLabel = nullptr;
  wxStaticText* mailPasswordLabel = nullptr;
  wxTextCtrl* mailUserField = nullptr;
  wxTextCtrl* mailPasswordField = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// Makes the panel, hidden, on `host`'s configuration and dispatcher: "Quorin Config Panel", id
// kConfigPanelId, at least 500 x 400.
ConfigPanel* CreateConfigPanel(wxWindow* parent, DialogHost& host);

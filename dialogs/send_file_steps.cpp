// The Send A File dialog's Browse and OK.
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <mutex>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/window_services.h"
#include "dialogs/dialog_host.h"
#include "dialogs/send_file_dialog.h"
#include "dialogs/upload_entries.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/transfer/transfer_start.h"
#include "support/crypto/cipher_error.h"
#include "support/files/file_utils.h"
#include "support/files/message_box.h"
#include "windows_common/command_refusals.h"
#include "windows_common/config_key_writer.h"
#include "windows_common/keep_working_folder.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr const char* kBlank = " ";

void ShowBox(const char* message, const char* first = kBlank, const char* second = kBlank) {
  vqMessageBox::Show(message, first, second);
}

vqString TextOf(const wxString& text) {
  vqString bytes;
  bytes = text;
  return bytes;
}

// The folder part of `path` when it names an existing folder; empty otherwise.
vqString ExistingFolderOf(const wxString& path) {
  vqString folder = TextOf(path);
  folder.TruncateAtLast("/");
  if (FileExists(folder.c_str()) && IsDirectory(folder.c_str())) return folder;
  return vqString();
}

// True while this side sends and its upload run is still going. A run that has ended may leave
// its record in the slot (the next start drops it) and, on the hosting side, transferState set
// until the file server's run ends: neither counts.
bool UploadRunLive(AppGlobals& app) {
  if (app.transferState.load() == 0 || !app.sessions) return false;
  SessionObjects& objects = *app.sessions;
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return objects.uploadThreadRecord != nullptr &&
         objects.uploadThreadRecord->State() != kThreadExited;
}

}  // namespace

void SendFileDialog::OnBrowse(wxCommandEvent& /*event*/) {
  AppGlobals& app = host_->App();
  if (!fileText[0]->IsEmpty()) {
    const vqString folder = ExistingFolderOf(fileText[0]->GetValue());
    if (!folder.IsEmpty()) app.SetShared(app.uploadDir, folder);
  }
  if (app.CopyShared(app.uploadDir).IsEmpty()) app.SetShared(app.uploadDir, app.baseFolder);

  const KeepWorkingFolder keep;
  // "*" rather than "*.*": the latter hides files whose names have no dot.
  wxFileDialog chooser(this, "Browsing for file to upload...",
                       ToolkitText(app.CopyShared(app.uploadDir)), wxEmptyString, "*",
                       wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (chooser.ShowModal() == wxID_OK) {
    // With several files allowed the toolkit gives the choice only as a list.
    wxArrayString paths;
    chooser.GetPaths(paths);
    if (!paths.IsEmpty()) TakeChosenPaths(app, paths);
  }
}

void SendFileDialog::TakeChosenPaths(AppGlobals& app, const wxArrayString& paths) {
  chosenFiles[0] = paths;
  wxString shown;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i != 0) shown << ", ";
    shown << "\"" << paths[i] << "\"";
  }
  fileText[0]->ChangeValue(shown);
  const vqString folder = ExistingFolderOf(paths[0]);
  if (!folder.IsEmpty()) {
    app.SetShared(app.uploadDir, folder);
    ConfigKeyWriter(app).WriteText(kKeyUploadDir, folder);
  }
}

void SendFileDialog::Send(AppGlobals& app) {
  // The dialog is modeless: the session may have changed since the command showed it.
  const Refusal refusal = SendFileRefusal(SessionFlagsOf(app));
  if (refusal.Refuses()) {
    ShowBox(refusal.message, refusal.detail, refusal.tail);
    return;
  }
  if (UploadRunLive(app)) {
    ShowBox("Cannot send a file\n", "You are currently transferring a file\n");
    return;
  }
  if (fileText[0]->GetValue().IsEmpty()) {
    ShowBox("No file has been selected for upload\n");
    return;
  }
  if (chosenFiles[0].IsEmpty() && !ReadField(app)) return;
  if (!QueueChosenFiles(app)) return;
  StartUpload(app);
}

bool SendFileDialog::ReadField(AppGlobals& app) {
  if (app.CopyShared(app.uploadDir).IsEmpty()) app.SetShared(app.uploadDir, app.baseFolder);
  // "~/" is the home start-up settled, never what HOME may say by now.
  const UploadEntries entries = ParseUploadEntries(TextOf(fileText[0]->GetValue()),
                                                   app.CopyShared(app.uploadDir),
                                                   app.baseFolder, app.homeFolder);
  if (entries.refusal != nullptr) {
    chosenFiles[0].Clear();
    ShowBox(entries.refusal);
    return false;
  }
  for (const vqString& path : entries.paths) chosenFiles[0].Add(ToolkitText(path));
  return true;
}

bool SendFileDialog::QueueChosenFiles(AppGlobals& app) {
  app.SetShared(app.uploadList, {});
  for (const wxString& chosen : chosenFiles[0]) {
    vqString path = TextOf(chosen);
    TrimUploadEntry(path);
    const UploadFileRefusal refusal = CheckUploadFile(path);
    if (refusal.Refuses()) {
      chosenFiles[0].Clear();
      vqString shownPath(path);
      shownPath << "\n";
      ShowBox(refusal.message, shownPath.c_str(), refusal.second);
      return false;
    }
    std::lock_guard<std::mutex> hold(app.textLock);
    app.uploadList.push_back(path);
  }
  return true;
}

void SendFileDialog::StartUpload(AppGlobals& app) {
  // Runs left from an earlier transfer go first: their end clears transferState, and they may
  // still use the file cipher.
  if (WindowServices* windows = app.Windows()) {
    windows->StopFileTransfer(1, 0, 0);
  } else {
    StopTransferThreads(app, 1, 0);
  }

  app.fileCipher.Reset();
  app.fileCipher.mode = static_cast<int8_t>(app.encryptionMode.load());
  const vqCipherError started = app.fileCipher.StartEncrypt(app.CopyShared(app.sessionKey));
  if (started != vqCipherError::kOk) {
    chosenFiles[0].Clear();
    vqString why(CipherErrorName(started));
    why << "\n";
    ShowBox("File encryption init error\n", why.c_str());
    return;
  }
  app.transferState = 1;

  if (!app.sessions ||
      StartThreadRun(*app.sessions, app.sessions->uploadThread,
                     app.sessions->uploadThreadRecord) != kThreadNoError) {
    chosenFiles[0].Clear();
    ShowBox("Cannot start upload process thread\n");
    HidePanel();
    app.transferState = 0;
    return;
  }
  HidePanel();
}

void SendFileDialog::OnCancel(wxCommandEvent& /*event*/) {
  chosenFiles[0].Clear();
  fileText[0]->Clear();
  AppGlobals& app = host_->App();
  app.SetShared(app.uploadList, {});
  // Only this side's own request, still waiting for the partner's answer, is withdrawn (as a
  // refusal from the partner would be); a receiving run is never touched from here.
  if (UploadRunLive(app)) app.transferHandoff.Deliver(TransferAnswer::kRefused);
  HidePanel();
}

/*
 * Message texts go through ShowThroughDispatcher, which tries the installed dispatcher and falls
 * back to the handler kept at installation. Both are shared by all threads and change together
 * under one mutex. Removal puts the kept handler back.
 */
#include "windows_common/program_message_box.h"

#include <wx/msgdlg.h>

#include <mutex>
#include <string>

#include "support/files/message_box.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/toolkit_text.h"

namespace {

std::mutex gBoxLock;  // guards the two below
std::shared_ptr<GuiDispatcher> gBoxDispatcher;
vqMessageHandler gPreviousHandler = nullptr;

void ShowThroughDispatcher(const char* text) {
  std::shared_ptr<GuiDispatcher> dispatcher;
  vqMessageHandler previous;
  {
    // Copied out so that the lock is free while the box is open: its modal loop may report another
    // message, which would lock gBoxLock again on this thread.
    std::lock_guard<std::mutex> hold(gBoxLock);
    dispatcher = gBoxDispatcher;
    previous = gPreviousHandler;
  }
  const int shown = dispatcher != nullptr &&
                    dispatcher->RunOrPostBox([message = std::string(text)] {
                      ShowProgramMessageBox(ToolkitText(message.data(), message.size()), nullptr);
                    });
  if (!shown && previous != nullptr) previous(text);
}

}  // namespace

void ShowProgramMessageBox(const wxString& text, wxWindow* parent) {
  wxMessageBox(text, kMessageBoxCaption, wxOK | wxICON_EXCLAMATION | wxCENTRE, parent);
}

void InstallMessageBoxHandler(std::shared_ptr<GuiDispatcher> dispatcher) {
  std::lock_guard<std::mutex> hold(gBoxLock);
  gBoxDispatcher = std::move(dispatcher);
  const vqMessageHandler replaced = vqMessageBox::SetHandler(ShowThroughDispatcher);
  // On a repeated install the replaced handler is ShowThroughDispatcher itself; kept as the
  // previous one, it would call itself without end on a refused text.
  if (replaced != ShowThroughDispatcher) gPreviousHandler = replaced;
}

void RemoveMessageBoxHandler() {
  std::lock_guard<std::mutex> hold(gBoxLock);
  vqMessageBox::SetHandler(gPreviousHandler);
  gBoxDispatcher.reset();
  gPreviousHandler = nullptr;
}

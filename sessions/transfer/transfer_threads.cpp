#include "sessions/transfer/transfer_threads.h"

#include "app/app_globals.h"
#include "app/window_services.h"

namespace {

void EndBusyLevel(AppGlobals& app) {
  WindowServices* windows = app.Windows();
  if (windows != nullptr) windows->SetBusyIndicator(0, 1);
}

}  // namespace

int SppftServerThread::Run(vqThreadRecord*) { return 0; }

void SppftServerThread::OnFinish(vqThreadRecord*) { EndTransfer(); }

void SppftServerThread::OnCancel(vqThreadRecord*) { EndTransfer(); }

void SppftServerThread::EndTransfer() {
  CloseAccepted();
  CloseOwnHandle();
  EndBusyLevel(app_);
  app_.transferActive = 0;
  app_.transferState = 0;
}

int SppftProcessThread::Run(vqThreadRecord*) { return 0; }

void SppftProcessThread::OnFinish(vqThreadRecord*) { EndTransfer(); }

void SppftProcessThread::OnCancel(vqThreadRecord*) { EndTransfer(); }

void SppftProcessThread::EndTransfer() {
  Close();
  EndBusyLevel(app_);
  app_.transferActive = 0;
  if (app_.hosting.load() == 0) app_.transferState = 0;
}

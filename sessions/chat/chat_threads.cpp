/*
 * A server run that finishes and one that is stopped share one clean-up, EndServing.
 */
#include "sessions/chat/chat_threads.h"

#include "app/app_globals.h"

int SppcServerThread::Run(vqThreadRecord*) { return 0; }

void SppcServerThread::OnFinish(vqThreadRecord*) { EndServing(); }

void SppcServerThread::OnCancel(vqThreadRecord*) { EndServing(); }

void SppcServerThread::EndServing() {
  app_.connected = 0;
  app_.connectedClients = 0;
  CloseOwnHandle();
}

int SppcClientThread::Run(vqThreadRecord*) { return -1; }

// The worker has unwound by now, so nothing in Run still uses the socket.
void SppcClientThread::OnCancel(vqThreadRecord*) { Close(); }

#include "sessions/chatroom/chatroom_threads.h"

int SppcrClientThread::Run(vqThreadRecord*) { return -1; }

void SppcrClientThread::OnCancel(vqThreadRecord*) { Close(); }

// The stops of the four services the main frame ends: the file transfer, the chat server, the
// live session's receive thread and the mail thread.
//
// Each returns 1 when the service's runs are gone (stopped, already ended, or none) and 0 when a
// stop failed without `force` (the run stays in its slot for a later stop). With `force` a run
// that does not stop is left to SessionObjects, which waits for it when it goes.
//
// Thread safety: any thread but a run of the service being stopped; no question is asked here.
#pragma once

class AppGlobals;

int StopTransferService(AppGlobals& app, int force);
int StopChatServerService(AppGlobals& app, int force);
int StopReceiveService(AppGlobals& app, int force);
int StopMailService(AppGlobals& app, int force);

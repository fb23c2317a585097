// The stop of the chat server thread (the line a host offers to partners).
//
// Thread safety: any thread but the server thread itself.
#pragma once

class AppGlobals;

// Stops the chat server without a question: stops its run (its OnCancel closes the listening
// socket and any partner still being let in, and clears `connected` and `connectedClients`), and
// reports the outcome: "SPPC server thread stopped" (also for a run that had already ended), or
// "Error waiting for SPPC server thread" / "Error stopping SPPC server thread" for a run that would
// not stop, followed with `force` by "SPPC server thread forced to stop". Nothing is reported when
// no run was held. Returns 1 with `connectedClients` and `hosting` cleared (also when there was no
// run); 0 when the run would not stop and `force` is 0 (the run and the flags stay as they are).
// A live session is left to its receive thread. The windows' stop adds the "Stopping SPPC server
// thread" line and the question before it calls this.
int StopChatServer(AppGlobals& app, int force);

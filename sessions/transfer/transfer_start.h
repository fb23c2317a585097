// Starting a file transfer: the request on the chat link, the file server of the hosting side,
// the connection of the other side to it, and the stop of both transfer threads.
//
// Reports use `reportFlag` as their lock flag (1 on a worker, 0 on the GUI thread).
#pragma once

class AppGlobals;
class SessionObjects;
class vqSocket;

// The first line of every report of a transfer that could not start or went on no further.
inline constexpr char kTransferFailed[] = "File transfer failed";

// Sends the request 'U' on the chat session's connection and sets AppGlobals::transferActive.
// 1 sent; 0 failed ("File transfer failed" and why: no chat connection, sealing, sending).
int SendUploadRequest(AppGlobals& app, int reportFlag);

// Opens the file server's listening socket on AppGlobals::chatPort + 1 (backlog 5) and starts its
// run in `objects`. With `restart`, the transfer threads are stopped first (StopTransferThreads,
// force 1). 1 started; 0 failed (the conversation shows "File transfer failed", and it is reported).
int StartSppftServer(AppGlobals& app, SessionObjects& objects, int reportFlag, int restart);

// The pause before the next try to reach the partner's file server after `failedTries` refused
// tries: 1 ms after the first, doubling after each further one, never above `longestMs`
// (AppGlobals::waits.transferConnectRetryMs). The server usually opens its socket a moment after
// the first try (its side starts it when the acceptance arrives), so the first pauses are short.
int TransferConnectPauseMs(int failedTries, int longestMs);

// Connects `socket` to the peer's file server (AppGlobals::serverAddress, chatPort + 1): at once,
// then after the pauses of TransferConnectPauseMs until AppGlobals::waits.transferConnectLimitMs
// have passed; then the authentication as the connecting side and the request 'C'. AppGlobals::transferPeer
// borrows the socket's handle. 1 connected; 0 failed (shown and reported).
int ConnectSppftServer(AppGlobals& app, int reportFlag, vqSocket& socket);

// Stops both transfer threads (the process thread first), cancelling and joining any run before
// its record goes (each stopped run ends its own busy level), and refuses a request still waiting
// for its answer. While a transfer is in progress: "SPPFT thread stopped during file transfer"
// reported (with `asked`, the user's stop: "File transfer terminated" in the conversation and
// "SPPFT thread stopped by user during file transfer"); the windows report "Stopping SPPFT
// thread" and ask before they call it. Without a transfer in progress only leftover runs are dropped, silently.
// Returns 1 stopped (or nothing to stop); 0 a run did not stop and `force` is 0 (its record
// stays). Any thread but the transfer threads themselves.
int StopTransferThreads(AppGlobals& app, SessionObjects& objects, int force, int reportFlag,
                        int asked = 0);
// The same on AppGlobals::sessions (1 when there are none). The windows' form (GUI thread).
int StopTransferThreads(AppGlobals& app, int force, int reportFlag, int asked = 0);

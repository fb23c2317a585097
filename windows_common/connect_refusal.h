// Whether a new connection may be started: not while a chat line is hosted or a session is live
// (it would take over the live session's peer record).
#pragma once

class AppGlobals;

// The refusal to show when a connect must not start now, or null when it may.
// Any thread (reads atomics only).
const char* ConnectRefusal(const AppGlobals& app);

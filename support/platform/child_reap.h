// What ChildProcess and its background watcher share: reaping one child and counting the children
// not yet reaped. Inside support/platform only.
#pragma once

// Collects the ended child `pid` (waiting for it when `block`, else only looking) and closes
// `pidFd` once it is reaped. Returns true when the child is reaped (or its status was taken by
// someone else: *exitCode is then kChildStatusLost), with *exitCode as ChildProcess::Wait gives
// it; false when it still runs (only without `block`). The caller then calls CountChildDone.
bool ReapChild(int pid, int pidFd, bool block, int* exitCode);

// Counts a child just started, and one that is done with: reaped, and its outcome told.
void CountChildStarted();
void CountChildDone();

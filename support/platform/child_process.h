// Child processes: starting a program in argument form, waiting for it with a bound and a cancel,
// stopping it, and reaping it.
//
// Invariants:
// 1. A program is never run through a shell: the argument vector reaches it as it stands, so no
//    character of a document name or setting can be read as a command.
// 2. Every child starts with standard input from /dev/null, the default action for every signal,
//    no blocked signals, and its own process group (so stopping it also stops what it started).
//    It inherits nothing else but standard output and error: every descriptor of ours is
//    close-on-exec.
// 3. Every child started here is reaped exactly once: by its ChildProcess (Wait, Stop), or by the
//    background watcher that a ChildProcess hands it to when it goes (or through
//    WatchChildProcess). Nothing here waits for a child it did not start.
//
// Thread safety: one ChildProcess is used by one thread at a time; different ones, the watcher
// and ChildProcessesOutstanding may be used from any thread at once.
#pragma once

#include <cstdint>
#include <functional>

// Results of ChildProcess::Start.
enum vqChildStart : int {
  kChildStarted = 0,
  kChildNotFound = 1,     // no such program: not on PATH, missing, or not executable
  kChildStartFailed = 2,  // the system refused (process limit, memory ...), or already running
};

// Results of ChildProcess::Wait.
enum vqChildWait : int {
  kChildEnded = 0,    // the child ended and was reaped; the exit code is filled
  kChildRunning = 1,  // the bound passed first; the child runs on
  kChildWoken = 2,    // the wake-up descriptor became readable first; the child runs on
};

// Exit code of a child whose status was taken by someone else (it can no longer be known).
inline constexpr int kChildStatusLost = -1;
// A child ended by a signal reports this plus the signal number as its exit code, as shells do.
inline constexpr int kChildSignalBase = 128;

class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still unreaped is handed to the background watcher, which reaps it when it ends: the
  // destructor never waits and never stops it.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with the arguments argv[0], argv[1] ... up to a null entry, in the caller's
  // environment; a name without '/' is looked up on the PATH of that environment. kChildStarted:
  // Running() is true. kChildNotFound, kChildStartFailed: nothing started. kChildStartFailed also
  // for a null or empty argv and while a child is still running here.
  [[nodiscard]] vqChildStart Start(const char* const* argv);

  // True from a successful Start until the child is reaped.
  bool Running() const { return pid_ > 0; }
  // The child's process id (also its process group's), or -1.
  int Pid() const { return pid_; }

  // Waits until the child ends, at most `timeoutMs` milliseconds (negative: no bound), or until
  // `wakeFd` becomes readable (-1: no such descriptor; a cancelled worker's wake-up descriptor
  // makes this wait a cancellation point). kChildEnded: the child is reaped, Running() is false,
  // *exitCode holds its exit status (0-255), kChildSignalBase + the signal that ended it, or
  // kChildStatusLost. kChildRunning, kChildWoken: nothing changed. Without a running child:
  // kChildEnded with kChildStatusLost. `exitCode` may be null.
  vqChildWait Wait(int64_t timeoutMs, int wakeFd, int* exitCode);

  // Ends the child and reaps it: SIGTERM to its process group, at most `graceMs` milliseconds for
  // it to end, then SIGKILL and a wait without bound (a killed process always ends). Nothing for
  // a child that is not running. Not a cancellation point: it returns once the child is gone.
  void Stop(int64_t graceMs);

 private:
  friend struct ChildProcessAccess;
  // Gives the child up to the caller (for the watcher); this object ends empty.
  void Release(int* pid, int* pidFd);

  int pid_ = -1;
  int pidFd_ = -1;  // readable once the child ends; -1 where the system has none (then polled)
};

// What became of a watched child: ended (and reaped) with its exit code as Wait gives it, or
// still running when the bound passed.
struct ChildOutcome {
  bool ended = false;
  int exitCode = kChildStatusLost;
};

// Hands `child` to the background watcher, which reaps it whenever it ends. When `onOutcome` is
// set, it is called once, on the watcher's thread, with what became of the child: when it ends
// within `boundMs` milliseconds, or with ended false when the bound passes first (the child is
// still reaped later). `onOutcome` must return promptly (it holds up every other watched child)
// and must not start or watch children itself. A child that is not running gives an immediate
// call with ended true and kChildStatusLost. Any thread.
void WatchChildProcess(ChildProcess child, int64_t boundMs,
                       std::function<void(const ChildOutcome&)> onOutcome = {});

// The number of children started here and not yet done with: not yet reaped (by their owner or
// the watcher) or, for a watched child, reaped but its outcome not yet told. Tests use it to see
// that every child is reaped and every outcome told. Any thread.
int ChildProcessesOutstanding();

// With false, children started from now on are looked at every few milliseconds instead of
// through the descriptor that tells of their end, as on a system without such descriptors. Tests
// only; the default is true.
void UseChildEndDescriptors(bool use);

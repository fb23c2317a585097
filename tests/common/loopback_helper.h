// Both ends of a TCP connection on 127.0.0.1 in one process, made with vqSocket itself, and a few
// descriptor checks the tests need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/net/socket.h"

// The only address the tests talk to.
inline constexpr char kLoopback[] = "127.0.0.1";
// A receive wait for bytes that are not coming: long enough to be a real wait, short enough to
// keep the test quick.
inline constexpr int kShortWaitMicros = 200000;

// A listener on 127.0.0.1 (a free port), a client connected to it and the accepted server end.
struct LoopbackPair {
  vqSocket listener;  // its accepted handle is the server end
  vqSocket client;    // its own handle is the client end
  int port = 0;

  // Opens the listener (backlog 5), connects the client and accepts. Returns false on failure.
  bool Open();
  int ServerHandle() const { return listener.AcceptedHandle(); }
  int ClientHandle() const { return client.Handle(); }
};

// A connection to 127.0.0.1:`port` made from `source`, another address of the loopback network
// ("127.0.0.2"), for callers that must come from distinct addresses. The caller owns the
// descriptor; -1 when it could not be made.
int ConnectFrom(const char* source, int port);

// Opens `socket` as a listener on 127.0.0.1 and a free port with `backlog`; returns the port or 0.
int OpenLoopbackListener(vqSocket& socket, int backlog);

// A port P with P and P + 1 both free on 127.0.0.1 now, or 0. P is picked at random below the
// kernel's range of ephemeral ports, so a port handed out for another test's port-0 bind or
// outgoing connection can never take P + 1 before the caller binds it (the file port of a chat
// line is bound only when a transfer starts).
int FreePortPair();

// The local port of a socket handle, or 0.
int LocalPort(int handle);

// Bytes asked for as each buffer of a shrunk socket (the system rounds this up somewhat).
inline constexpr int kSmallSocketBuffer = 4096;
// Asks for small send and receive buffers on `handle`, so that a peer that stops reading fills
// them after a few kilobytes. Returns whether the system took both.
bool ShrinkSocketBuffers(int handle);
// Asks for send and receive buffers of these sizes on `handle` (the system doubles them), fixed
// instead of grown by the system. Returns whether the system took both.
bool SetSocketBuffers(int handle, int sendBytes, int receiveBytes);

// A duplicate of `fd` numbered `minimum` or above (close-on-exec), or -1.
int DuplicateAbove(int fd, int minimum);

// True while `fd` is an open descriptor.
bool DescriptorIsOpen(int fd);

// Reads exactly `length` bytes from `handle` with vqSocket (waits of 2 s); empty on failure.
std::vector<uint8_t> ReadExactly(int handle, size_t length);

// Installs a do-nothing handler for SIGUSR1 without SA_RESTART, so that a signal makes a blocked
// system call in the receiving thread fail with EINTR.
void CatchInterruptSignal();
// Sends SIGUSR1 to `thread`.
void InterruptThread(std::thread& thread);

// Stream and datagram sockets over IPv4: creation, options, bind, listen, accept, connect, one-step
// transfers, waits, shutdown and close; the address texts of IPv4 and IPv6.
//
// Invariants:
// 1. Every descriptor is created close-on-exec (SOCK_CLOEXEC, accept4): Quorin starts helper
//    programs, which must not inherit connections.
// 2. Nothing here blocks except `SocketWait`: transfers, accepts and connects are single
//    non-blocking steps (MSG_DONTWAIT, a non-blocking listener, a non-blocking connect), and the
//    caller waits for readiness with `SocketWait`, which also watches the caller's wake-up
//    descriptor. So a blocked caller can always be woken by cancelling its thread.
// 3. Sends use MSG_NOSIGNAL: a vanished peer gives an error, never SIGPIPE.
// 4. Every call retries EINTR itself; errno never reaches the caller.
//
// Thread safety: no state besides the descriptors. Any thread may call any function; a descriptor
// must not be closed while another thread is inside a call on it (shut it down instead).
#pragma once

#include <cstddef>
#include <cstdint>

// An IPv4 endpoint in our own form: the address bytes in network order (a.b.c.d is {a, b, c, d})
// and the port in host order.
struct SocketAddress4 {
  uint8_t ip[4];
  uint16_t port;
};

// Address family, socket types and protocols as the callers name them (the classic numbering).
inline constexpr int kSocketFamilyIPv4 = 2;
inline constexpr int kSocketTypeStream = 1;
inline constexpr int kSocketTypeDatagram = 2;
inline constexpr int kSocketTypeRaw = 3;
inline constexpr int kSocketProtocolIcmp = 1;
inline constexpr int kSocketProtocolTcp = 6;
inline constexpr int kSocketProtocolUdp = 17;

// Transfer flags as the callers name them; any other bit is ignored.
inline constexpr int kSocketFlagOutOfBand = 1;
inline constexpr int kSocketFlagPeek = 2;

// Results of the one-step calls besides a count or a descriptor.
inline constexpr long kSocketFailed = -1;      // the system refused; the operation is over
inline constexpr long kSocketWouldBlock = -2;  // nothing could move now: wait, then try again

// Longest dotted IPv4 text with its terminator ("255.255.255.255").
inline constexpr size_t kDottedAddressSize = 16;

// Creates a socket of the family, type and protocol above. Returns the descriptor, or -1 when the
// family or type is unknown or the system refuses. Any thread.
int SocketOpen(int family, int type, int protocol);

// SO_REUSEADDR, so that a port can be bound again right after a session on it ended. Returns true
// on success. Any thread.
bool SocketAllowAddressReuse(int fd);

// TCP_NODELAY, so that small lock-step messages are not held back. Returns true on success (false
// on a socket that is not TCP). Any thread.
bool SocketSendImmediately(int fd);

// Binds to the endpoint (an all-zero address means every local address). Returns true on success.
bool SocketBind(int fd, const SocketAddress4& address);

// The listen backlog the system is made for (SOMAXCONN; the kernel caps any backlog at its own
// setting): connections that arrive together wait there instead of being turned away.
int UsualListenBacklog();

// Starts listening and makes the listener non-blocking (so that an accept after a wait never
// blocks on a connection that vanished in between). Returns the result of listen(): 0 or -1.
int SocketListen(int fd, int backlog);

// Takes one pending connection, close-on-exec and blocking like any other socket. Returns its
// descriptor and fills `peer`; kSocketWouldBlock when none is pending (also after a connection that
// was aborted before it could be taken); kSocketFailed on any other failure (for example a listener
// that was shut down). `peer` is left unchanged unless a descriptor is returned.
long SocketAcceptOne(int fd, SocketAddress4* peer);

// Starts connecting to `address`. Returns 0 when connected at once, kSocketWouldBlock while the
// connection is under way (wait for writability, then call `SocketConnectResult`), kSocketFailed
// when it failed. The socket is non-blocking until `SocketConnectResult` is called.
long SocketConnectStart(int fd, const SocketAddress4& address);

// After a connect that was under way: returns true when the connection was made. Either way the
// socket is made blocking again.
bool SocketConnectResult(int fd);

// Puts the socket back into blocking mode (after a connect that was abandoned). Any thread.
void SocketMakeBlocking(int fd);

// One receive step without blocking. Returns the bytes received (> 0), 0 when the peer closed the
// connection, kSocketWouldBlock when nothing is waiting, kSocketFailed on an error.
long SocketReceiveSome(int fd, void* buffer, size_t length, int flags);

// One send step without blocking. Returns the bytes accepted by the system (> 0 unless `length` is
// 0), kSocketWouldBlock when its buffer is full, kSocketFailed on an error (a peer that has gone
// included).
long SocketSendSome(int fd, const void* data, size_t length, int flags);

// One gathering send step of two pieces, as one write (header and data leave together). Returns
// the bytes accepted counted across both pieces, kSocketWouldBlock or kSocketFailed as above.
long SocketSendSomePair(int fd, const void* first, size_t firstLength, const void* second,
                        size_t secondLength);

// SO_RCVLOWAT: a wait for readability (poll, SocketWatch) reports the socket only once `bytes`
// have arrived, or the peer closed or failed; the kernel holds the bytes until then. A receive
// still takes what is there. Returns true on success. Any thread.
bool SocketSetReceiveLowWater(int fd, int bytes);

// Whether the peer has ended its side of the connection (its end of stream has arrived, or the
// connection failed), whatever bytes before it still wait to be read. Does not wait. Any thread.
bool SocketPeerHasHungUp(int fd);

// The bytes that have arrived and wait to be read (FIONREAD); -1 when it cannot be told.
long SocketQueuedBytes(int fd);

// The round trip of a TCP connection as the kernel measures it (TCP_INFO's smoothed round-trip
// time), in microseconds: from the handshake on, refined by every acknowledgement; -1 when it
// cannot be told (not TCP). Any thread.
int64_t SocketRoundTripMicroseconds(int fd);

enum class SocketWaitFor { kReadable, kWritable };

enum class SocketWaitResult {
  kReady,      // the socket is ready (or has an error or hang-up to report: the next step tells)
  kTimedOut,   // the time ran out
  kCancelled,  // `wakeFd` became readable: the waiting thread is being cancelled
  kFailed,     // poll() itself failed
};

// Waits until `fd` is ready for `what`, `timeoutMs` milliseconds pass (negative: no limit), or
// `wakeFd` (when >= 0) becomes readable, whichever comes first. Any descriptor number works (poll,
// not select). A negative `fd` waits only on `wakeFd` and the time. Any thread.
SocketWaitResult SocketWait(int fd, SocketWaitFor what, int timeoutMs, int wakeFd);

// Waits until one or more of fds[0..count) are readable (or have an error or hang-up to report),
// `timeoutMs` milliseconds pass (negative: no limit), or `wakeFd` (when >= 0) becomes readable,
// whichever comes first. With kReady, readable[i] tells for each descriptor (negative ones are
// skipped and stay false); with any other result every readable[i] is false. Results as
// SocketWait's; kFailed also when a descriptor is not open. Any thread.
SocketWaitResult SocketWaitAnyReadable(const int* fds, bool* readable, size_t count,
                                       int timeoutMs, int wakeFd);

// shutdown(SHUT_RDWR): wakes every thread blocked in a wait on the socket (a listener included)
// without releasing the descriptor, which another thread may still be using. Returns true on
// success. Any thread.
bool SocketShutdown(int fd);

// Releases the descriptor (never retried: on Linux it is gone even when close() reports an error).
// REQUIRES: no thread is inside a call on `fd`.
void SocketClose(int fd);

// Ends a connection in order instead of with a reset: our side is shut down for sending (the peer
// reads an end of stream), the bytes that came and were never read (at most 64 KiB) are dropped
// without waiting, then the descriptor is released. A socket closed with unread bytes would send a
// reset instead. REQUIRES: no thread is inside a call on `fd`.
void SocketCloseOrderly(int fd);

// The endpoint at the other end of a connection, or the local endpoint of a socket (after bind,
// connect or accept). Return true on success; `out` is unchanged on failure.
bool SocketPeerAddress(int fd, SocketAddress4* out);
bool SocketLocalAddress(int fd, SocketAddress4* out);

// Writes the dotted form of `address` ("a.b.c.d") with its terminator into `out`.
void FormatDottedAddress(const SocketAddress4& address, char out[kDottedAddressSize]);

// Reads a strict dotted IPv4 text into out->ip: exactly four decimal parts of one to three digits,
// each below 256, without leading zeros ("192.168.0.1"); the port is left unchanged. Returns
// false, with `out` unchanged, for anything else: names, short forms ("10", "1.2"), empty parts,
// leading zeros ("010.0.0.1"), hex, blanks. Every socket address goes through this parse; the
// lenient one of vqIpAddress (support/files/ip_address.h) only classifies texts.
bool ParseDottedAddress(const char* text, SocketAddress4* out);

// The bytes of an IPv6 address.
inline constexpr size_t kIPv6AddressBytes = 16;

// Reads an IPv6 address text in any of its standard forms ("2001:db8::1", "::ffff:192.0.2.1")
// into its 16 bytes in network order. Returns false, with `out` unchanged, for anything else
// (IPv4 dotted texts included).
bool ParseIPv6Address(const char* text, uint8_t out[kIPv6AddressBytes]);

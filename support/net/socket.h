// vqSocket: one IPv4 stream (or datagram) socket with its last error, whole-buffer sends and
// receives with bounded waits, and the framed blocks every session protocol runs on.
//
// Invariants:
// 1. Every blocking call (connect, accept, receive, send, the waits, a host lookup) also watches
//    the calling thread's wake-up descriptor (support/threads/cancellation.h). A cancelled worker
//    returns from it at once with a failure code, and the socket stays usable for the thread that
//    cancelled it (for example to send a last disconnect request and then close it).
// 2. Sends never wait longer than the send wait (`SetSendWait`) for the peer to take more bytes:
//    a peer that stops reading cannot hold a sender, least of all the GUI thread, for ever.
// 3. A length read from the wire never sizes anything: `ReceiveBlockData` refuses a block longer
//    than the caller's buffer before reading a byte of it.
// 4. A descriptor is closed only by `Close`, `CloseOwnHandle`, `CloseAccepted`, `CloseHandleRef`
//    or the destructor, and each closes a handle once (the handle is -1 afterwards). A handle
//    given away with `ReleaseHandle` or `ReleaseAccepted` is never closed by this object.
//
// Thread safety: one thread owns the object and makes its calls. Other threads may at the same
// time read the last error, the byte counts and the flags (atomics), call `Shutdown` to wake the
// owner, and send on a handle the owner receives on (the chat session's GUI thread does so);
// sends and receives keep separate counts, the error code is shared. `Shutdown` REQUIRES that no
// thread closes the socket while it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/net/block_header.h"
#include "support/platform/host_lookup.h"
#include "support/platform/socket_io.h"  // family, type, protocol and flag numbers

enum class vqSocketError : int {
  kNoError = 0,
  kInvalidCode = 1,
  kAcceptFailed = 2,
  kBindFailed = 3,
  kBufferOverflow = 4,
  kConnectFailed = 5,
  kDisconnected = 6,
  kFileLength = 7,
  kFileTime = 8,
  kFileSystem = 9,
  kGetOption = 10,
  kResolveFailed = 11,
  kInitFailed = 12,
  kListenFailed = 13,
  kPeerName = 14,
  kUnsupportedProtocol = 15,
  kReceiveFailed = 16,
  kTimedOut = 17,
  kUnsupportedService = 18,
  kSetOption = 19,
  kSocketName = 20,
  kUnsupportedType = 21,
  kTransmitFailed = 22,
  kCleanupFailed = 23,
  kLibraryVersion = 24,
  kStartupFailed = 25,
  kNotReady = 26,
  kVersionNotSupported = 27,
  kBlockAck = 28,
  kBlockHeader = 29,
  kBlockSize = 30,
  kBlockSync = 31,
  kEmbeddedProtocol = 32,
  kFtpProtocol = 33,
  kHttpProtocol = 34,
  kHttpStatus = 35,
  kPop3Protocol = 36,
  kSmtpProtocol = 37,
  kTelnetProtocol = 38,
  kCrypto = 39,
  kDnsProtocol = 40,
  kHttpsProtocol = 41,
  kImapProtocol = 42,
  kLdapProtocol = 43,
  kLinePrinter = 44,
  kNfsProtocol = 45,
  kNisProtocol = 46,
  kNtpProtocol = 47,
  kRpcProtocol = 48,
  kRsyncProtocol = 49,
  kSftpProtocol = 50,
  kScpProtocol = 51,
  kSshProtocol = 52,
  kSnmpProtocol = 53,
  kSslProtocol = 54,
  kSyslogProtocol = 55,
  kTftpProtocol = 56,
  kApplication = 57,
};

inline constexpr int kSocketErrorCount = 58;  // codes 0..57

// The text of `code`; a code outside 0..57 gives the text of 1. The text is static. Any thread.
const char* SocketErrorText(int code);
inline const char* SocketErrorText(vqSocketError code) {
  return SocketErrorText(static_cast<int>(code));
}

// A name lookup's result: our own deep copy (name, up to kHostMaxAddresses IPv4 addresses).
using vqHostEntry = HostEntry;

// Kinds of `vqSocket::Open`.
inline constexpr int kSocketKindTcp = 1;
inline constexpr int kSocketKindUdp = 2;

inline constexpr int kSocketDefaultPort = 2073;
inline constexpr int kSocketDefaultVersionMode = 1;
// How long a send waits for the peer to take more bytes unless `SetSendWait` says otherwise.
inline constexpr int kSocketDefaultSendWaitSeconds = 60;
// Size of the name buffers of `PeerAddressText`, `PeerNameAndPort` and the local-name calls.
inline constexpr size_t kSocketNameBufferSize = 256;

class vqSocket {
 public:
  vqSocket();
  // Closes both handles (as `Close`). REQUIRES: no other thread is inside a call on them.
  virtual ~vqSocket();
  vqSocket(const vqSocket&) = delete;
  vqSocket& operator=(const vqSocket&) = delete;

  // ---- Lifecycle (socket.cpp) ----

  // Checks the version mode (0..3). Returns 0; a mode outside 0..3 gives kVersionNotSupported and
  // -1. Nothing else is needed to use sockets here. Owner thread.
  [[nodiscard]] int Startup();

  // Sets type and protocol for `kind` (kSocketKindTcp: stream/TCP, kSocketKindUdp: datagram/UDP)
  // and runs `Setup` for IPv4 with `port` and `host` (null: any local address). Returns the new
  // handle; -1 with kUnsupportedType for another kind, or with `Setup`'s code. Owner thread.
  [[nodiscard]] int Open(int kind, int port, const char* host);

  // Stores family, type, protocol and port, resolves `host` (its first IPv4 address; null means
  // any local address) and creates the handle (`CreateHandle`). Returns the handle, or -1 with:
  // kUnsupportedType for a raw socket (type 3) whose protocol is not ICMP (1); kInitFailed for a
  // port outside 0..65535 (it would be cut silently otherwise); kResolveFailed when the host is
  // not found or the calling thread is cancelled during the lookup; `CreateHandle`'s code.
  // An own handle still open is closed first. Owner thread.
  [[nodiscard]] int Setup(int family, int type, int protocol, int port, const char* host);

  // Creates the handle from the stored family, type and protocol (close-on-exec), closing an own
  // handle still open. Returns it; -1 with kInitFailed when the system refuses. Owner thread.
  [[nodiscard]] int CreateHandle();

  // Binds the own handle to the stored address and port; a stream socket first allows address
  // reuse, so that a port can be hosted again right after a session. Returns 0 and sets the bound
  // flag; -1 with kBindFailed and the flag cleared. Owner thread.
  [[nodiscard]] int Bind();

  // Listens with `backlog` on the own handle. Returns 0 or -1 (no code is set). Owner thread.
  [[nodiscard]] int Listen(int backlog);

  // Waits (without limit) for a connection on the own (listening) handle and takes it into the
  // accepted handle (which is overwritten, not closed: it has been handed on), filling the peer
  // address; the new connection sends without delay (TCP_NODELAY). Returns the accepted handle;
  // -1 with kAcceptFailed when accept fails, the listener is shut down (`Shutdown`) or the calling
  // thread is cancelled. Aborted pending connections are skipped. Owner thread.
  [[nodiscard]] int Accept();
  // As Accept, without waiting: takes a connection that is already pending. Returns the accepted
  // handle; kNothingPending (no code set) when none is, also when one went away before it could
  // be taken; -1 with kAcceptFailed when accept fails. Owner thread.
  static constexpr int kNothingPending = -2;
  [[nodiscard]] int AcceptPending();

  // Connects the own handle to the stored address and port, waiting without limit (the system
  // gives up on an unreachable host) unless the calling thread is cancelled. Returns 0 and sets
  // the connected flag (the connection sends without delay); -1 with kConnectFailed and the flag
  // cleared. Owner thread.
  [[nodiscard]] int Connect();

  // Zeroes both byte counts and both flags, closes the own and the accepted handle where valid
  // and sets each to -1. Harmless on a closed socket. REQUIRES: no thread is inside a call on the
  // handles (stop it with `Shutdown` or by cancelling it first). Owner thread or, once the owner
  // has stopped, the thread that stopped it.
  void Close();

  // Close `handle` when it is valid and set it to -1. Same REQUIRES as `Close`.
  static void CloseHandleRef(int32_t& handle);
  // As CloseHandleRef, in order: the peer reads an end of stream, not a reset, though bytes it
  // sent were never read (SocketCloseOrderly).
  static void CloseHandleOrderly(int32_t& handle);
  void CloseOwnHandle();
  void CloseAccepted();

  // Hand the own or the accepted handle on to another owner without closing it: return it (-1
  // when there is none) and leave the socket without it, so that no later `Close`, `Open` or the
  // destructor of this object closes a connection that now belongs elsewhere. Releasing the own
  // handle also clears the bound and connected flags. Owner thread.
  [[nodiscard]] int ReleaseHandle();
  [[nodiscard]] int ReleaseAccepted();

  // Shuts both handles down (SHUT_RDWR) without closing them: a thread blocked in `Accept` or a
  // receive on them returns with a failure. Use it to stop a socket whose thread is not being
  // cancelled; close it once that thread is out. Any thread.
  void Shutdown();
  // The same for a handle this object does not own (a borrowed session connection): the threads
  // waiting on it wake with a failure. Nothing for a negative handle. REQUIRES: the handle stays
  // open while this runs. Any thread.
  static void ShutdownHandle(int handle);

  // ---- Transfers (socket_stream.cpp) ----

  // Waits until `handle` is readable, `seconds` + `microseconds` pass (rounded up to whole
  // milliseconds), or the calling thread is cancelled. Returns 1 readable, 0 timed out (also at
  // once for a negative handle), -1 on cancellation or a failed wait. No code is set. Any thread.
  [[nodiscard]] int WaitReadable(int handle, int seconds, int microseconds);

  // Receives `length` bytes from `handle` into `buffer`. With `waitFlag` each wait for more bytes
  // is bounded by `seconds` + `microseconds`; without it the wait has no limit. Returns `length`
  // when the buffer is full. Otherwise a time-out returns the count received so far (no code
  // set), or -1 with kTimedOut when nothing came; the peer closing sets kDisconnected, an error
  // (or the calling thread being cancelled) kReceiveFailed, and either returns the count so far,
  // or -1 when it is 0. The byte count of the last receive is kept (`BytesReceived`).
  // `flags`: kSocketFlagPeek / kSocketFlagOutOfBand. A peek leaves the bytes queued and so takes
  // one look only: it returns what has arrived (at most `length`) after the first wait.
  // REQUIRES: `buffer` holds `length` bytes.
  // One receiving thread per handle.
  [[nodiscard]] long Receive(int handle, void* buffer, size_t length, int waitFlag, int seconds,
                             int microseconds, int flags = 0);
  [[nodiscard]] long ReceiveWait(int handle, void* buffer, size_t length, int seconds,
                                 int microseconds, int flags = 0);

  // Sends all `length` bytes on `handle` (never SIGPIPE). Returns `length`; -1 with
  // kTransmitFailed when the system refuses (a peer that has gone), the peer takes no byte for
  // the send wait, or the calling thread is cancelled. The count sent so far is kept
  // (`BytesSent`). One sending thread per handle.
  [[nodiscard]] long Send(int handle, const void* data, size_t length, int flags = 0);
  // `Send` on the own handle.
  [[nodiscard]] long SendAll(const void* data, size_t length, int flags = 0);

  // How long one wait of a send may last: `seconds` + `microseconds`, rounded up to milliseconds
  // (negative values count as 0). Any thread.
  void SetSendWait(int seconds, int microseconds);

  // ---- Framed blocks (socket_blocks.cpp) ----
  // Each returns a code (kNoError on success) and also keeps it as the last error. Threads: the
  // sends as `Send`, the receives as `Receive` (one sender and one receiver per handle).

  // Check word 0xFEFE, kind first * 256 + second, value 0; the length is left as it was.
  static void InitBlockHeader(BlockHeader* header, char first, char second);
  // A header with check word 0xFEFE, `kind`, `length` and value 0.
  static BlockHeader MakeBlockHeader(uint32_t kind, uint32_t length);

  // Sends a data block ('S','V', value 0) of `length` bytes on `handle`: header and data leave
  // in one write. Failure: kTransmitFailed.
  [[nodiscard]] vqSocketError SendBlock(int handle, const void* data, uint32_t length);
  // Sends `header` and then its length of bytes from `data`, in one write. Failure:
  // kTransmitFailed; kBlockSize when `data` is null but the length is not 0 (nothing is sent).
  [[nodiscard]] vqSocketError SendBlockWithHeader(int handle, const void* data,
                                                  const BlockHeader& header);
  // Sends the 20 header bytes alone. Failure: kTransmitFailed.
  [[nodiscard]] vqSocketError SendBlockHeader(int handle, const BlockHeader& header);

  // Receives a header, each wait for more bytes bounded by `seconds` + `microseconds`. Failure:
  // kTimedOut, kDisconnected or kReceiveFailed when no byte came; kBlockHeader when fewer than 20
  // arrived; kBlockSync when the check word is not 0xFEFE. `*header` is written only on success.
  [[nodiscard]] vqSocketError ReceiveBlockHeader(int handle, BlockHeader* header, int seconds,
                                                 int microseconds);

  // Receives the header's length of data bytes into `buffer`, which holds `capacity` bytes.
  // A length above `capacity` gives kBlockSize before any byte is read (the caller then drops the
  // connection: the stream is out of step). A length of 0 returns kNoError at once. Failure:
  // kTimedOut, kDisconnected or kReceiveFailed when no byte came; kBlockSize when fewer arrived.
  [[nodiscard]] vqSocketError ReceiveBlockData(int handle, void* buffer, size_t capacity,
                                               const BlockHeader& header, int seconds,
                                               int microseconds);

  // Sends an acknowledgement (length 0, 'W','V'); any failure gives kBlockAck.
  [[nodiscard]] vqSocketError SendBlockAck(int handle);
  [[nodiscard]] vqSocketError SendBlockAckOwn();

  // ---- Names (socket_names.cpp) ----

  // The peer's port in host order (0 before any accept). Owner thread.
  int PeerPort() const;
  // Writes the peer's dotted address into `buffer` (kSocketNameBufferSize bytes). Returns 0 (the
  // address is held as four bytes, so there is nothing that can fail). Owner thread.
  int PeerAddressText(char* buffer);
  // Zeroes `buffer` (kSocketNameBufferSize bytes), writes the peer's dotted address (0.0.0.0
  // before any accept) and stores the peer port in `*port` (when not null). Returns the port.
  // Owner thread.
  int PeerNameAndPort(char* buffer, int* port);

  // Looks up a host name (its addresses) or a dotted address (its name). Returns our own copy,
  // or null when nothing is found or the calling thread is cancelled. Any thread.
  [[nodiscard]] static std::unique_ptr<vqHostEntry> LookupHost(const char* nameOrAddress);

  // Copies this machine's host name into `buffer` (kSocketNameBufferSize bytes). Returns 0; -1
  // with kResolveFailed (the buffer then holds ""). Owner thread.
  [[nodiscard]] int GetLocalHostName(char* buffer);
  // Writes this machine's full name less everything up to and including its first '.' (a name
  // whose only '.' is its last character, or that has none, is written whole). Returns 0; -1 with
  // kResolveFailed when the name cannot be looked up (the buffer then holds ""). Owner thread.
  [[nodiscard]] int GetLocalDomainName(char* buffer);

  // ---- Read-ahead (socket_read_ahead.cpp) ----
  // For a receiver of a long run of small frames. While it is on for `handle`, a receive on that
  // handle that finds no bytes held takes up to `capacity` bytes from the system in one call and
  // hands them out as asked, so a frame's header and data, and the frames behind them, cost one
  // system call instead of two each. `EndReadAhead` stops taking more: the bytes already held
  // are still handed out first, so whatever came behind the frames wanted is not lost.
  // `DropReadAhead` forgets them (for a stream that is out of step, or whose reader is done: a
  // later connection may get the same handle number). Begun again on the same handle, the bytes
  // held stay the first handed out.
  // Receives on other handles are not touched. Receiving thread of `handle` only.
  void BeginReadAhead(int handle, size_t capacity);
  void EndReadAhead();
  void DropReadAhead();
  // The bytes held for `handle` and not yet handed out.
  size_t BytesAhead(int handle) const;
  // Puts bytes[0..length) that a reader took from `handle` back in front of its stream (a reader
  // that took one frame too many, for the next reader): they are handed out before anything held
  // or still to come, whether or not a read-ahead is on. Bytes held for another handle are
  // forgotten first, as by BeginReadAhead.
  void PutBack(int handle, const void* bytes, size_t length);

  // ---- Errors and state ----

  // The text of the last error (static); a last error outside 0..57 is first replaced by 1.
  // Any thread.
  const char* ErrorText();
  vqSocketError LastError() const {
    return static_cast<vqSocketError>(lastError_.load(std::memory_order_relaxed));
  }
  // Any value is kept as it is (ErrorText maps values outside the table). Any thread.
  void SetLastError(int code) { lastError_.store(code, std::memory_order_relaxed); }
  void SetLastError(vqSocketError code) { SetLastError(static_cast<int>(code)); }

  int Handle() const { return handle_.load(std::memory_order_acquire); }
  int AcceptedHandle() const { return accepted_.load(std::memory_order_acquire); }
  int64_t BytesReceived() const { return bytesReceived_.load(std::memory_order_relaxed); }
  int64_t BytesSent() const { return bytesSent_.load(std::memory_order_relaxed); }
  bool IsConnected() const { return connected_.load(std::memory_order_relaxed); }
  bool IsBound() const { return bound_.load(std::memory_order_relaxed); }
  int Port() const { return port_; }
  int VersionMode() const { return versionMode_; }
  void SetVersionMode(int mode) { versionMode_ = mode; }

  // One receive of whatever is there, up to `length` bytes, after a wait for `handle` to become
  // readable (`timeoutMs` < 0: no limit) only when nothing is; with `timeoutMs` 0 it never waits.
  // Returns the count (> 0); 0 with kDisconnected when the peer closed; -1 with kTimedOut or
  // kReceiveFailed (cancellation included). For protocol readers that must not wait for a full
  // buffer.
  [[nodiscard]] long ReceiveAvailable(int handle, void* buffer, size_t length, int timeoutMs);

 protected:
  void SetError(vqSocketError code) { SetLastError(code); }

 private:
  // `Receive` with its wait in milliseconds (< 0: no limit). On a failure (-1, or a short count
  // after the peer closed or an error) `*failure` gets the code that is also kept as the last
  // error; kNoError otherwise. The framed-block receives read their code from here, not from the
  // shared last error, which a thread sending on the same socket may overwrite at any moment.
  [[nodiscard]] long ReceiveCounted(int handle, void* buffer, size_t length, int timeoutMs,
                                    int flags, vqSocketError* failure);

  // One system receive for the stream readers: bytes held by the read-ahead come first (a peek
  // leaves them held), then the system, through the read-ahead while it is on. As
  // SocketReceiveSome.
  [[nodiscard]] long ReceiveSome(int handle, void* buffer, size_t length, int flags);

  // Sends both pieces whole, as one write where the system takes them at once. `flags` applies
  // to single-piece sends. Returns the total, or -1 with kTransmitFailed.
  [[nodiscard]] long SendPieces(int handle, const void* first, size_t firstLength,
                                const void* second, size_t secondLength, int flags);

  int32_t family_;
  int32_t type_;
  int32_t protocol_;
  int32_t port_;
  std::atomic<int> handle_;
  std::atomic<int> accepted_;
  std::atomic<int> lastError_;
  std::atomic<int64_t> bytesReceived_;
  std::atomic<int64_t> bytesSent_;
  std::atomic<bool> connected_;
  std::atomic<bool> bound_;
  uint8_t address_[4];  // bind or connect address, network order
  uint8_t peerAddress_[4];
  uint16_t peerPort_;
  int32_t versionMode_;
  std::atomic<int> sendWaitMs_;
  // The read-ahead (receiving thread only): bytes [aheadStart_, aheadEnd_) of ahead_ came from
  // aheadHandle_ and are not yet handed out.
  std::vector<uint8_t> ahead_;
  size_t aheadStart_ = 0;
  size_t aheadEnd_ = 0;
  int aheadHandle_ = -1;
  bool aheadTaking_ = false;
};

// Milliseconds for a wait of `seconds` + `microseconds`: rounded up, negative parts count as 0,
// capped at INT_MAX. Any thread.
int SocketWaitMilliseconds(int seconds, int microseconds);

// vqSocket lifecycle: construction, open, bind, listen, accept, connect, shutdown and close.
#include "support/net/socket.h"

#include <cstring>

#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kHighestPort = 65535;

bool IsStream(int type) { return type == kSocketTypeStream; }

}  // namespace

vqSocket::vqSocket()
    : family_(kSocketFamilyIPv4),
      type_(kSocketTypeStream),
      protocol_(kSocketProtocolTcp),
      port_(kSocketDefaultPort),
      handle_(-1),
      accepted_(-1),
      lastError_(0),
      bytesReceived_(0),
      bytesSent_(0),
      connected_(false),
      bound_(false),
      address_{},
      peerAddress_{},
      peerPort_(0),
      versionMode_(kSocketDefaultVersionMode),
      sendWaitMs_(SocketWaitMilliseconds(kSocketDefaultSendWaitSeconds, 0)) {}

vqSocket::~vqSocket() { Close(); }

int vqSocket::Startup() {
  // Nothing to start on this system; only the version mode is checked, as callers expect.
  if (versionMode_ < 0 || versionMode_ > 3) {
    SetError(vqSocketError::kVersionNotSupported);
    return -1;
  }
  return 0;
}

int vqSocket::Open(int kind, int port, const char* host) {
  if (kind == kSocketKindTcp) {
    return Setup(kSocketFamilyIPv4, kSocketTypeStream, kSocketProtocolTcp, port, host);
  }
  if (kind == kSocketKindUdp) {
    return Setup(kSocketFamilyIPv4, kSocketTypeDatagram, kSocketProtocolUdp, port, host);
  }
  SetError(vqSocketError::kUnsupportedType);
  return -1;
}

int vqSocket::Setup(int family, int type, int protocol, int port, const char* host) {
  if (type == kSocketTypeRaw && protocol != kSocketProtocolIcmp) {
    SetError(vqSocketError::kUnsupportedType);
    return -1;
  }
  // Checked before any field is stored, so a refused port leaves the earlier settings as they
  // were.
  if (port < 0 || port > kHighestPort) {
    SetError(vqSocketError::kInitFailed);
    return -1;
  }
  family_ = family;
  type_ = type;
  protocol_ = protocol;
  port_ = port;
  uint8_t address[4] = {0, 0, 0, 0};
  if (host != nullptr) {
    SocketAddress4 dotted{};
    // A dotted address is used directly; only other text costs a lookup, which can block and is
    // therefore given the thread's wake-up descriptor.
    if (ParseDottedAddress(host, &dotted)) {
      memcpy(address, dotted.ip, 4);
    } else {
      HostEntry entry;
      if (LookupHostByName(host, CurrentThreadWakeFd(), &entry) != HostLookupResult::kFound) {
        SetError(vqSocketError::kResolveFailed);
        return -1;
      }
      memcpy(address, entry.addresses[0], 4);
    }
  }
  // Stored only once the host is resolved. After a failed lookup the old address and the old
  // handle are still in place, though family, type, protocol and port are already the new ones.
  memcpy(address_, address, 4);
  return CreateHandle();
}

int vqSocket::CreateHandle() {
  CloseOwnHandle();
  int handle = SocketOpen(family_, type_, protocol_);
  if (handle < 0) {
    SetError(vqSocketError::kInitFailed);
    return -1;
  }
  // The release store pairs with the acquire load in Handle, which other threads use, for example
  // through Shutdown.
  handle_.store(handle, std::memory_order_release);
  return handle;
}

int vqSocket::Bind() {
  int handle = Handle();
  // Has to come before the bind, because the system consults the option at that moment.
  if (IsStream(type_)) SocketAllowAddressReuse(handle);
  SocketAddress4 address{};
  memcpy(address.ip, address_, 4);
  address.port = static_cast<uint16_t>(port_);
  if (handle < 0 || !SocketBind(handle, address)) {
    bound_.store(false, std::memory_order_relaxed);
    SetError(vqSocketError::kBindFailed);
    return -1;
  }
  bound_.store(true, std::memory_order_relaxed);
  return 0;
}

int vqSocket::Listen(int backlog) {
  int handle = Handle();
  return handle < 0 ? -1 : SocketListen(handle, backlog);
}

// Waits for the listener to become readable and leaves the taking to AcceptPending. A connection
// can vanish between the two steps, so "nothing pending" leads back to the wait instead of
// counting as a failure.
int vqSocket::Accept() {
  int listener = Handle();
  if (listener < 0) {
    SetError(vqSocketError::kAcceptFailed);
    return -1;
  }
  const int wakeFd = CurrentThreadWakeFd();
  for (;;) {
    SocketWaitResult ready = SocketWait(listener, SocketWaitFor::kReadable, -1, wakeFd);
    // The wait has no time limit, so any other result means a cancelled thread or a failed wait.
    if (ready != SocketWaitResult::kReady) break;
    const int handle = AcceptPending();
    if (handle == kNothingPending) continue;  // the pending connection went away
    return handle;
  }
  SetError(vqSocketError::kAcceptFailed);
  return -1;
}

int vqSocket::AcceptPending() {
  const int listener = Handle();
  SocketAddress4 peer{};
  // A missing listener is turned into the failure value, so the error check below covers it as
  // well.
  const long accepted = listener < 0 ? kSocketFailed : SocketAcceptOne(listener, &peer);
  // Tested ahead of the general error check, so an empty queue leaves the last error untouched.
  if (accepted == kSocketWouldBlock) return kNothingPending;
  if (accepted < 0) {
    SetError(vqSocketError::kAcceptFailed);
    return -1;
  }
  int handle = static_cast<int>(accepted);
  SocketSendImmediately(handle);
  memcpy(peerAddress_, peer.ip, 4);
  peerPort_ = peer.port;
  // Stored after the peer's address and port, so a thread that reads the new handle through
  // AcceptedHandle also sees those written. The previous value is overwritten without a close.
  accepted_.store(handle, std::memory_order_release);
  return handle;
}

// Starts the connection and waits only if it cannot complete at once. Every path ends at the one
// flag store below, so a failed attempt also clears a flag left by an earlier success.
int vqSocket::Connect() {
  int handle = Handle();
  bool connected = false;
  if (handle >= 0) {
    SocketAddress4 address{};
    memcpy(address.ip, address_, 4);
    address.port = static_cast<uint16_t>(port_);
    long started = SocketConnectStart(handle, address);
    if (started == 0) {
      connected = true;
    } else if (started == kSocketWouldBlock) {
      // Waits as long as the system keeps trying, or until this thread is cancelled.
      SocketWaitResult ready =
          SocketWait(handle, SocketWaitFor::kWritable, -1, CurrentThreadWakeFd());
      if (ready == SocketWaitResult::kReady) {
        // Writable only means that the attempt has ended; a refused connection reports it too, so
        // the outcome has to be asked for.
        connected = SocketConnectResult(handle);
      } else {
        SocketMakeBlocking(handle);
      }
    }
  }
  connected_.store(connected, std::memory_order_relaxed);
  if (!connected) {
    SetError(vqSocketError::kConnectFailed);
    return -1;
  }
  // Sending without delay is a TCP option, so datagram sockets skip it.
  if (IsStream(type_)) SocketSendImmediately(handle);
  return 0;
}

// The last error and the peer's address survive a close, so the reason for a failure can still be
// read afterwards.
void vqSocket::Close() {
  bytesReceived_.store(0, std::memory_order_relaxed);
  bytesSent_.store(0, std::memory_order_relaxed);
  connected_.store(false, std::memory_order_relaxed);
  bound_.store(false, std::memory_order_relaxed);
  CloseOwnHandle();
  CloseAccepted();
}

// Works on a handle kept in a caller's own variable; the object's atomic handles go through
// CloseOwnHandle and CloseAccepted.
void vqSocket::CloseHandleRef(int32_t& handle) {
  if (handle >= 0) SocketClose(handle);
  handle = -1;
}

void vqSocket::CloseHandleOrderly(int32_t& handle) {
  if (handle >= 0) SocketCloseOrderly(handle);
  handle = -1;
}

void vqSocket::CloseOwnHandle() {
  // The exchange takes the handle and leaves -1 in one step, so of two callers only one gets the
  // number. Closing it twice could hit an unrelated descriptor that has since been given the same
  // number.
  int handle = handle_.exchange(-1, std::memory_order_acq_rel);
  if (handle >= 0) SocketClose(handle);
}

void vqSocket::CloseAccepted() {
  int handle = accepted_.exchange(-1, std::memory_order_acq_rel);
  if (handle >= 0) SocketClose(handle);
}

// Ownership passes to the caller, who must close the returned handle. The byte counts and the
// accepted handle are left alone.
int vqSocket::ReleaseHandle() {
  connected_.store(false, std::memory_order_relaxed);
  bound_.store(false, std::memory_order_relaxed);
  return handle_.exchange(-1, std::memory_order_acq_rel);
}

int vqSocket::ReleaseAccepted() { return accepted_.exchange(-1, std::memory_order_acq_rel); }

void vqSocket::Shutdown() {
  // shutdown, not close: a blocked poll or accept does not notice a close, and the descriptor
  // must stay valid until the thread inside the call has left it.
  SocketShutdown(Handle());
  SocketShutdown(AcceptedHandle());
}

// The handle stays open and still belongs to the caller, who closes it once the woken threads are
// out.
void vqSocket::ShutdownHandle(int handle) {
  if (handle >= 0) SocketShutdown(handle);
}

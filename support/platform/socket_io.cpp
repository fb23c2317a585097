// Socket creation, options, endpoints, accept, connect, shutdown and close (see socket_io.h).
#include "support/platform/socket_io.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

sockaddr_in ToSystemAddress(const SocketAddress4& address) {
  sockaddr_in out;
  memset(&out, 0, sizeof(out));
  out.sin_family = AF_INET;
  // Only the port changes byte order; the address bytes are already in network order and are
  // copied as they stand.
  out.sin_port = htons(address.port);
  memcpy(&out.sin_addr.s_addr, address.ip, 4);
  return out;
}

SocketAddress4 FromSystemAddress(const sockaddr_in& address) {
  SocketAddress4 out;
  memcpy(out.ip, &address.sin_addr.s_addr, 4);
  out.port = ntohs(address.sin_port);
  return out;
}

// Changes only O_NONBLOCK: the flags are read first so that the others survive, and the second
// fcntl is skipped when the mode is already right.
bool SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

bool SetIntOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

// Accept errors after which the listener is still fine: the pending connection went away or the
// network hiccuped (accept(2) asks callers to treat these like EAGAIN).
bool IsPassingAcceptError(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have the same value, a second case label would not compile, hence the guard
    // around this one.
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

}  // namespace

int SocketOpen(int family, int type, int protocol) {
  if (family != kSocketFamilyIPv4) return -1;
  int systemType;
  switch (type) {
    case kSocketTypeStream: systemType = SOCK_STREAM; break;
    case kSocketTypeDatagram: systemType = SOCK_DGRAM; break;
    case kSocketTypeRaw: systemType = SOCK_RAW; break;
    default: return -1;
  }
  // Close-on-exec is set in the creating call itself; a separate fcntl would leave a gap in which
  // another thread could start a program that inherits the socket.
  return socket(AF_INET, systemType | SOCK_CLOEXEC, protocol);
}

bool SocketAllowAddressReuse(int fd) { return SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1); }

bool SocketSendImmediately(int fd) { return SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1); }

bool SocketBind(int fd, const SocketAddress4& address) {
  sockaddr_in system = ToSystemAddress(address);
  return bind(fd, reinterpret_cast<const sockaddr*>(&system), sizeof(system)) == 0;
}

int UsualListenBacklog() { return SOMAXCONN; }

int SocketListen(int fd, int backlog) {
  if (listen(fd, backlog) != 0) return -1;
  // A result of -1 can also mean that listening began but the mode could not be switched; the
  // descriptor stays open either way.
  return SetNonBlocking(fd, true) ? 0 : -1;
}

long SocketAcceptOne(int fd, SocketAddress4* peer) {
  for (;;) {
    sockaddr_in address;
    // accept4 overwrites the size with the length it filled in, so it is set afresh on each try.
    socklen_t size = sizeof(address);
    memset(&address, 0, sizeof(address));
    // On Linux the new socket does not inherit the listener's O_NONBLOCK, and SOCK_NONBLOCK is not
    // passed, so it starts out blocking.
    int accepted = accept4(fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
    if (accepted >= 0) {
      if (peer != nullptr) *peer = FromSystemAddress(address);
      return accepted;
    }
    if (errno == EINTR) continue;
    // Running out of descriptors (EMFILE) is not a passing error, so it is reported as
    // kSocketFailed.
    return IsPassingAcceptError(errno) ? kSocketWouldBlock : kSocketFailed;
  }
}

// Blocking mode returns here on immediate success or failure. Only the kSocketWouldBlock path
// leaves the socket non-blocking, for SocketConnectResult or SocketMakeBlocking to undo.
long SocketConnectStart(int fd, const SocketAddress4& address) {
  if (!SetNonBlocking(fd, true)) return kSocketFailed;
  sockaddr_in system = ToSystemAddress(address);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&system), sizeof(system)) == 0) {
    SetNonBlocking(fd, false);
    return 0;
  }
  // EINTR leaves the connection under way, exactly like EINPROGRESS: it must not be restarted.
  if (errno == EINPROGRESS || errno == EINTR) return kSocketWouldBlock;
  SetNonBlocking(fd, false);
  return kSocketFailed;
}

bool SocketConnectResult(int fd) {
  int error = 0;
  socklen_t size = sizeof(error);
  // A successful getsockopt only means the option was read; the outcome of the connect is in
  // `error`. Reading SO_ERROR also clears it, so a second call would not see the same failure.
  bool ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  if (ok) {
    // SO_ERROR 0 also after a wake-up on a socket that is still connecting; only a peer name
    // proves the connection exists.
    sockaddr_in peer;
    socklen_t peerSize = sizeof(peer);
    ok = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
  }
  SetNonBlocking(fd, false);
  return ok;
}

void SocketMakeBlocking(int fd) { SetNonBlocking(fd, false); }

bool SocketSetReceiveLowWater(int fd, int bytes) {
  return SetIntOption(fd, SOL_SOCKET, SO_RCVLOWAT, bytes);
}

bool SocketPeerHasHungUp(int fd) {
  pollfd watched{fd, POLLRDHUP, 0};
  int got;
  do {
    got = poll(&watched, 1, 0);
  } while (got < 0 && errno == EINTR);
  // poll reports POLLHUP and POLLERR without being asked. A descriptor that is not open gives
  // POLLNVAL, which is not counted, so the answer is then false.
  return got > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

long SocketQueuedBytes(int fd) {
  int queued = 0;
  return ioctl(fd, FIONREAD, &queued) == 0 ? queued : -1;
}

int64_t SocketRoundTripMicroseconds(int fd) {
  tcp_info info;
  // The kernel may fill in fewer bytes than this struct has; zeroing first keeps the remainder
  // defined.
  memset(&info, 0, sizeof(info));
  socklen_t size = sizeof(info);
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
  return info.tcpi_rtt;
}

bool SocketShutdown(int fd) { return fd >= 0 && shutdown(fd, SHUT_RDWR) == 0; }

void SocketClose(int fd) {
  if (fd >= 0) close(fd);
}

void SocketCloseOrderly(int fd) {
  if (fd < 0) return;
  (void)shutdown(fd, SHUT_WR);
  char sink[4096];
  // Sixteen rounds of 4096 bytes give the 64 KiB limit, so a peer that keeps sending cannot hold
  // up the close. An interrupted recv uses up a round too; end of stream, an empty queue or an
  // error ends the loop early.
  for (int i = 0; i < 16; ++i) {
    const ssize_t got = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(fd);
}

bool SocketPeerAddress(int fd, SocketAddress4* out) {
  sockaddr_in address;
  socklen_t size = sizeof(address);
  // The family is looked at only after the call succeeded, since `address` is uninitialised until
  // then. An endpoint of another family is refused because its bytes would be misread as IPv4.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sin_family != AF_INET) {
    return false;
  }
  *out = FromSystemAddress(address);
  return true;
}

bool SocketLocalAddress(int fd, SocketAddress4* out) {
  sockaddr_in address;
  socklen_t size = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sin_family != AF_INET) {
    return false;
  }
  *out = FromSystemAddress(address);
  return true;
}

void FormatDottedAddress(const SocketAddress4& address, char out[kDottedAddressSize]) {
  snprintf(out, kDottedAddressSize, "%u.%u.%u.%u", address.ip[0], address.ip[1], address.ip[2],
           address.ip[3]);
}

bool ParseDottedAddress(const char* text, SocketAddress4* out) {
  if (text == nullptr) return false;
  // Parsing into a local keeps `out` untouched on failure. inet_pton returns 1 only for a valid
  // text, and its result is already in network order, so the bytes are copied without swapping.
  in_addr parsed;
  if (inet_pton(AF_INET, text, &parsed) != 1) return false;
  memcpy(out->ip, &parsed.s_addr, 4);
  return true;
}

bool ParseIPv6Address(const char* text, uint8_t out[kIPv6AddressBytes]) {
  if (text == nullptr) return false;
  in6_addr parsed;
  if (inet_pton(AF_INET6, text, &parsed) != 1) return false;
  memcpy(out, parsed.s6_addr, kIPv6AddressBytes);
  return true;
}

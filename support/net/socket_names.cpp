// vqSocket names: the peer's address and port, host lookups and this machine's names.
#include <cstring>

#include "support/net/socket.h"
#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

// Answers questions about names and addresses: the peer's from stored members, without a system
// lookup, and other hosts' through lookups given the current thread's wake descriptor.
// GetLocalDomainName builds on LookupHost, and the two methods for local names record
// kResolveFailed when they fail.
int vqSocket::PeerPort() const { return peerPort_; }

int vqSocket::PeerAddressText(char* buffer) {
  SocketAddress4 peer{};
  memcpy(peer.ip, peerAddress_, 4);
  FormatDottedAddress(peer, buffer);
  return 0;
}

// Clears kSocketNameBufferSize bytes, so the buffer must be at least that large however short the
// address is. A null port is allowed.
int vqSocket::PeerNameAndPort(char* buffer, int* port) {
  memset(buffer, 0, kSocketNameBufferSize);
  PeerAddressText(buffer);
  if (port != nullptr) *port = peerPort_;
  return peerPort_;
}

// The caller owns the entry. Null covers a null name, failed allocation and a failed lookup alike,
// and no error is recorded here.
std::unique_ptr<vqHostEntry> vqSocket::LookupHost(const char* nameOrAddress) {
  if (nameOrAddress == nullptr) return nullptr;
  std::unique_ptr<vqHostEntry> entry(new (std::nothrow) vqHostEntry);
  if (!entry) return nullptr;
  SocketAddress4 dotted{};
  HostLookupResult result =
      ParseDottedAddress(nameOrAddress, &dotted)
          ? LookupHostByAddress(dotted.ip, CurrentThreadWakeFd(), entry.get())
          : LookupHostByName(nameOrAddress, CurrentThreadWakeFd(), entry.get());
  if (result != HostLookupResult::kFound) return nullptr;
  return entry;
}

int vqSocket::GetLocalHostName(char* buffer) {
  if (!LocalHostName(buffer, kSocketNameBufferSize)) {
    SetError(vqSocketError::kResolveFailed);
    return -1;
  }
  return 0;
}

int vqSocket::GetLocalDomainName(char* buffer) {
  buffer[0] = '\0';
  char local[kSocketNameBufferSize];
  std::unique_ptr<vqHostEntry> entry;
  if (LocalHostName(local, sizeof(local))) entry = LookupHost(local);
  if (!entry) {
    SetError(vqSocketError::kResolveFailed);
    return -1;
  }
  const char* name = entry->name;
  const char* dot = strchr(name, '.');
  // "host.example.org" gives "example.org"; "host" and "host." stay whole.
  const char* domain = (dot != nullptr && dot[1] != '\0') ? dot + 1 : name;
  // One byte is kept for the terminator, so a longer name is cut.
  size_t length = strnlen(domain, kSocketNameBufferSize - 1);
  memcpy(buffer, domain, length);
  buffer[length] = '\0';
  return 0;
}

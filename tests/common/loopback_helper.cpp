#include "tests/common/loopback_helper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "support/platform/socket_io.h"

int ConnectFrom(const char* source, int port) {
  sockaddr_in from{};
  from.sin_family = AF_INET;
  sockaddr_in to = from;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
      inet_pton(AF_INET, "127.0.0.1", &to.sin_addr) != 1) {
    return -1;
  }
  const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return -1;
  // `from` still has port 0, so the kernel picks the source port and only the source address is
  // fixed.
  if (bind(handle, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
      connect(handle, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

int OpenLoopbackListener(vqSocket& socket, int backlog) {
  if (socket.Open(kSocketKindTcp, 0, "127.0.0.1") < 0) return 0;
  if (socket.Bind() != 0 || socket.Listen(backlog) != 0) return 0;
  return LocalPort(socket.Handle());
}

namespace {

// True when `port` can be bound on 127.0.0.1 now.
bool PortFree(int port) {
  vqSocket probe;
  const bool free = probe.Startup() == 0 && probe.Open(kSocketKindTcp, port, "127.0.0.1") >= 0 &&
                    probe.Bind() == 0;
  // The probe must let go of the port before returning, or the caller's own bind would fail. The
  // answer holds only for that moment.
  probe.Close();
  return free;
}

// The first port of the kernel's ephemeral range (32768 when it cannot be read).
int EphemeralPortsStart() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return range >> low && low > 0 ? low : 32768;
}

}  // namespace

int FreePortPair() {
  // Minus 2 keeps P + 1 below the range too: with a start of 32768 the highest P is 32766 and its
  // partner 32767.
  const int highest = EphemeralPortsStart() - 2;
  const int lowest = 10000;
  if (highest <= lowest) return 0;
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> port(lowest, highest);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int p = port(pick);
    if (PortFree(p) && PortFree(p + 1)) return p;
  }
  return 0;
}

bool LoopbackPair::Open() {
  port = OpenLoopbackListener(listener, 5);
  if (port == 0) return false;
  if (client.Open(kSocketKindTcp, port, "127.0.0.1") < 0 || client.Connect() != 0) return false;
  // Connecting first does not block this single thread: the kernel completes the connection in the
  // listener's backlog, where Accept finds it.
  return listener.Accept() >= 0;
}

int LocalPort(int handle) {
  SocketAddress4 local{};
  return SocketLocalAddress(handle, &local) ? local.port : 0;
}

int DuplicateAbove(int fd, int minimum) { return fcntl(fd, F_DUPFD_CLOEXEC, minimum); }

bool ShrinkSocketBuffers(int handle) {
  return SetSocketBuffers(handle, kSmallSocketBuffer, kSmallSocketBuffer);
}

bool SetSocketBuffers(int handle, int sendBytes, int receiveBytes) {
  return setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) == 0 &&
         setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) == 0;
}

bool DescriptorIsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

std::vector<uint8_t> ReadExactly(int handle, size_t length) {
  std::vector<uint8_t> bytes(length);
  vqSocket reader;
  long count = reader.ReceiveWait(handle, bytes.data(), length, 2, 0);
  // A short count discards what did arrive, so the caller gets all `length` bytes or none.
  if (count < 0 || static_cast<size_t>(count) != length) return {};
  return bytes;
}

namespace {
// A real function is needed: with SIG_IGN the signal would be dropped and no blocked call would
// wake.
void IgnoreSignal(int) {}
}  // namespace

void CatchInterruptSignal() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocked calls return EINTR
  sigaction(SIGUSR1, &action, nullptr);
}

// Only a call already blocked is interrupted; a signal that lands earlier just runs the handler.
void InterruptThread(std::thread& thread) { pthread_kill(thread.native_handle(), SIGUSR1); }

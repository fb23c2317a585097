// A chat host under a crowd of strangers: 2,000 from addresses of their own (127.0.x.y), each
// sending the start frame of the authentication and then nothing, and connecting again the moment
// the host lets it go. The strangers run in a child process, so that what is measured is the
// host's alone: its resident memory and open descriptors, sampled every 10 s for two minutes
// (QUORIN_CROWD_SECONDS to change it), which must stay flat; the processor time the process took
// (the host's work, and a partner's tries from this process); and a partner's try at each sample,
// from its connect to its session running, beside the same try before the crowd came.
// The reference is the host itself: idle before the crowd, and per held caller under it. Run it
// pinned (taskset -c 6,7): the crowd then takes the other processors, as it would elsewhere.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "chat_line_sides.h"
#include "median.h"
#include "sessions/chat/session_end.h"
#include "support/net/block_header.h"
#include "support/platform/descriptor_limit.h"
#include "support/platform/freed_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStrangers = 2000;
constexpr int kSampleSeconds = 10;
constexpr int kDefaultSeconds = 120;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count - 3;  // ".", ".." and the folder's own
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A connection from 127.0.x.y to the host, with the start frame sent; -1 when it failed.
int ConnectStranger(int i, int port) {
  const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return -1;
  SocketAddress4 source{{127, 0, static_cast<uint8_t>(1 + i / 254), static_cast<uint8_t>(1 + i % 254)}, 0};
  SocketAddress4 host{{127, 0, 0, 1}, static_cast<uint16_t>(port)};
  BlockHeader start{};
  start.checkWord = kBlockCheckWord;
  start.length = 0u;
  start.kind = BlockKind('W', 'V');
  start.value = int64_t{0};
  if (!SocketBind(handle, source) || SocketConnectStart(handle, host) == kSocketFailed ||
      SocketWait(handle, SocketWaitFor::kWritable, 5000, -1) != SocketWaitResult::kReady ||
      !SocketConnectResult(handle) ||
      SocketSendSome(handle, &start, sizeof start, 0) != static_cast<long>(sizeof start)) {
    close(handle);
    return -1;
  }
  return handle;
}

// The crowd, in the child: connects every stranger, drops what the host sends, and connects a
// stranger again once the host closed it. Runs until it is killed.
[[noreturn]] void RunCrowd(int portPipe) {
  // The strangers come from elsewhere: pinned (taskset) to a few processors, the host keeps them,
  // and the crowd takes the others where there are any.
  cpu_set_t host;
  if (sched_getaffinity(0, sizeof host, &host) == 0) {
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int cpu = 0; cpu < CPU_SETSIZE && cpu < 1024; ++cpu) {
      if (!CPU_ISSET(cpu, &host) && cpu < static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))) {
        CPU_SET(cpu, &others);
      }
    }
    if (CPU_COUNT(&others) > 0) (void)sched_setaffinity(0, sizeof others, &others);
  }
  int port = 0;
  if (read(portPipe, &port, sizeof port) != sizeof port || port == 0) _exit(1);
  RaiseDescriptorLimit();
  std::vector<pollfd> fds(kStrangers);
  for (int i = 0; i < kStrangers; ++i) fds[i] = pollfd{ConnectStranger(i, port), POLLIN, 0};
  char sink[4096];
  for (;;) {
    if (poll(fds.data(), fds.size(), 100) < 0) continue;
    for (int i = 0; i < kStrangers; ++i) {
      if (fds[i].fd >= 0 && fds[i].revents == 0) continue;
      if (fds[i].fd >= 0 && recv(fds[i].fd, sink, sizeof sink, MSG_DONTWAIT) > 0) continue;
      if (fds[i].fd >= 0) close(fds[i].fd);
      fds[i].fd = ConnectStranger(i, port);
      fds[i].revents = 0;
    }
  }
}

// A partner's try: its session started and ended again. Seconds, or -1 when it failed.
double PartnerTry(BenchLine<QuietWindows>& line) {
  const Clock::time_point start = Clock::now();
  if (!line.Connect()) return -1;
  const double seconds = SecondsSince(start);
  return line.End() ? seconds : -1;
}

void BM_HostUnderCrowd(benchmark::State& state) {
  const char* wanted = std::getenv("QUORIN_CROWD_SECONDS");
  const int seconds = wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : kDefaultSeconds;
  RaiseDescriptorLimit();
  // The child first, while this process has no other thread.
  int portPipe[2];
  if (pipe(portPipe) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  const pid_t crowd = fork();
  if (crowd == 0) {
    close(portPipe[1]);
    RunCrowd(portPipe[0]);
  }
  close(portPipe[0]);
  BenchLine<QuietWindows> line(1);
  if (crowd < 0 || !line.ready) {
    state.SkipWithError("no crowd or no chat line");
    return;
  }
  for (auto _ : state) {
    std::vector<double> alone;
    for (int i = 0; i < 5; ++i) alone.push_back(PartnerTry(line));
    const int64_t idleMemory = ResidentMemoryBytes();
    const int idleDescriptors = OpenDescriptors();
    (void)!write(portPipe[1], &line.port, sizeof line.port);
    // The crowd holds its places.
    WaitUntil([&] { return OpenDescriptors() >= idleDescriptors + kStrangers * 9 / 10; }, 60000);

    const Clock::time_point start = Clock::now();
    const double processorAtStart = ProcessorSeconds();
    std::vector<double> tries;
    int64_t firstMemory = 0;
    int64_t mostMemory = 0;
    int64_t lastMemory = 0;
    int mostDescriptors = 0;
    for (int sample = 0; sample * kSampleSeconds <= seconds; ++sample) {
      std::this_thread::sleep_until(start + std::chrono::seconds(sample * kSampleSeconds));
      tries.push_back(PartnerTry(line));
      lastMemory = ResidentMemoryBytes();
      if (firstMemory == 0) firstMemory = lastMemory;
      mostMemory = std::max(mostMemory, lastMemory);
      const int descriptors = OpenDescriptors();
      mostDescriptors = std::max(mostDescriptors, descriptors);
      std::printf("  %3d s: %.1f MiB, %d descriptors, partner %.3f s\n",
                  sample * kSampleSeconds, static_cast<double>(lastMemory) / (1 << 20),
                  descriptors, tries.back());
    }
    const double wall = SecondsSince(start);
    const double processor = ProcessorSeconds() - processorAtStart;
    state.SetIterationTime(wall);

    const double mib = 1 << 20;
    state.counters["idle_MiB"] = static_cast<double>(idleMemory) / mib;
    state.counters["first_MiB"] = static_cast<double>(firstMemory) / mib;
    state.counters["last_MiB"] = static_cast<double>(lastMemory) / mib;
    state.counters["most_MiB"] = static_cast<double>(mostMemory) / mib;
    state.counters["KiB_per_caller"] =
        static_cast<double>(mostMemory - idleMemory) / 1024 / kStrangers;
    state.counters["idle_fds"] = idleDescriptors;
    state.counters["most_fds"] = mostDescriptors;
    state.counters["processors_busy"] = processor / wall;
    int failed = 0;
    std::vector<double> served;
    for (double t : tries) (t < 0 ? failed : (served.push_back(t), failed)) += t < 0 ? 1 : 0;
    state.counters["partner_alone_ms"] = Median(alone) * 1e3;
    if (!served.empty()) {
      state.counters["partner_median_ms"] = Median(served) * 1e3;
      state.counters["partner_most_ms"] = *std::max_element(served.begin(), served.end()) * 1e3;
    }
    state.counters["partner_failed"] = failed;
  }
  kill(crowd, SIGKILL);
  waitpid(crowd, nullptr, 0);
  close(portPipe[1]);
}
BENCHMARK(BM_HostUnderCrowd)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// Files of 1 KiB, 1 MiB, 16 MiB and 256 MiB sent over a live chat line on 127.0.0.1, host to
// client and client to host, with the program's own settings (the default connect retry and send
// window): from the request to the receiver's file saved under its name (written to the disk, as
// the receiver does before it shows a file received). Beside it, in the same repetition, the same
// file copied with scp (-c aes128-ctr) to or from an sshd this benchmark starts on 127.0.0.1 (a
// configuration, host key, client key and known-hosts file of its own in a temporary folder),
// followed by `sync` of the copy, so that both end with the file on the disk: host to client is
// set beside a push, client to host beside a pull.
//
// Every case runs kDefaultRepetitions times (--benchmark_repetitions changes it). The program
// prints, last, one line per case: the median rates of both and the ratio ours / scp (above 1:
// ours is faster), the median of the repetitions' ratios with the lowest and the highest. Without
// sshd and scp (the benchmark packages, see the Makefile) only ours is reported. Pin it to two
// idle cores: taskset -c 4,5 transfer_bench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chat_line_sides.h"
#include "sessions/chat/session_end.h"
#include "sessions/transfer/transfer_start.h"
#include "support/platform/socket_io.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitLimitMs = 600000;
constexpr int kDefaultRepetitions = 5;

bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, kWaitLimitMs); }

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveProgram(const char* path) { return ::access(path, X_OK) == 0; }

// The folder every case works in, made once and removed at the end of the program.
const std::string& BaseFolder() {
  static const std::string base = [] {
    char name[] = "/tmp/quorin-transfer-bench-XXXXXX";
    return ::mkdtemp(name) != nullptr ? std::string(name) : std::string();
  }();
  return base;
}

// A file of `bytes` random bytes in the base folder, written once per size.
std::string PayloadFile(size_t bytes) {
  const std::string path = BaseFolder() + "/payload-" + std::to_string(bytes) + ".bin";
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && static_cast<size_t>(status.st_size) == bytes) {
    return path;
  }
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::vector<uint64_t> block(1 << 17);
  for (size_t written = 0; written < bytes;) {
    for (uint64_t& word : block) word = random();
    const size_t piece = std::min(bytes - written, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
    written += piece;
  }
  out.close();
  return out ? path : std::string();
}

// A side in encryption mode 1 that takes uploads into a downloads folder of its own.
struct Side : ChatSide<QuietWindows> {
  explicit Side(const char* name) : ChatSide(name, 1) {
    app.transferTimeout = 60;
    app.allowUploads = 1;
    downloads = BaseFolder() + "/" + name + "-downloads";
    ::mkdir(downloads.c_str(), 0700);
    app.downloadsFolder = downloads.c_str();
    Objects().transferServerThread.SetListenHost("127.0.0.1");
  }
  bool Idle() {
    if (app.transferActive.load() != 0) return false;
    std::lock_guard<std::mutex> hold(Objects().recordLock);
    for (vqThreadRecord* run : {Objects().uploadThreadRecord, Objects().transferServerThreadRecord}) {
      if (run != nullptr && run->State() != kThreadExited) return false;
    }
    return true;
  }

  std::string downloads;
};

bool PortFree(int port) {
  vqSocket probe;
  const bool free = probe.Startup() == 0 && probe.Open(kSocketKindTcp, port, "127.0.0.1") >= 0 &&
                    probe.Bind() == 0;
  probe.Close();
  return free;
}

// A live chat line whose next port (the file server's) is free.
struct Line {
  Line() : host("alice"), client("bob") {
    for (int attempt = 0; attempt < 50 && !ready; ++attempt) {
      const int port = OpenHostListener(host.Objects());
      if (port == 0) return;
      if (!PortFree(port + 1)) {
        host.Objects().serverThread.Close();
        continue;
      }
      host.app.chatPort = port;
      if (!StartHosting(host.Objects(), client.app, port)) return;
      SessionObjects& objects = client.Objects();
      if (StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord) !=
          kThreadNoError) {
        return;
      }
      ready = WaitFor([&] {
        return host.app.connected.load() != 0 && client.app.connected.load() != 0 &&
               host.app.receiveThreadRunning.load() != 0 &&
               client.app.receiveThreadRunning.load() != 0;
      });
    }
  }
  ~Line() {
    client.app.sessions.reset();
    host.app.sessions.reset();
  }

  // Sends `path` (of `bytes`) from `from` as the send dialog does and waits until the file is
  // saved at `to`; the seconds taken, or a negative number on failure. Returns once both sides
  // are idle again.
  double Send(Side& from, Side& to, const std::string& path, size_t bytes) {
    AppGlobals& app = from.app;
    app.SetShared(app.uploadList, std::vector<vqString>{vqString(path.c_str())});
    app.fileCipher.Reset();
    app.fileCipher.mode = 3;
    if (app.fileCipher.StartEncrypt(app.CopyShared(app.sessionKey)) != vqCipherError::kOk) {
      return -1;
    }
    const std::string received = to.downloads + path.substr(path.rfind('/'));
    ::unlink(received.c_str());
    app.transferState = 1;
    StopTransferThreads(app, 1, 0);
    const Clock::time_point start = Clock::now();
    SessionObjects& objects = from.Objects();
    if (StartThreadRun(objects, objects.uploadThread, objects.uploadThreadRecord) !=
        kThreadNoError) {
      return -1;
    }
    // The file appears under its name only once it is whole and on the disk.
    struct stat status {};
    const bool done = WaitFor([&] {
      return ::stat(received.c_str(), &status) == 0 && static_cast<size_t>(status.st_size) == bytes;
    });
    const double seconds = SecondsSince(start);
    if (!done || !WaitFor([&] { return from.Idle() && to.Idle(); })) return -1;
    ::unlink(received.c_str());
    return seconds;
  }

  bool ready = false;
  Side host;
  Side client;
};

// An sshd of this benchmark's own on 127.0.0.1, and scp copies to and from it.
class ScpPeer {
 public:
  ScpPeer() : folder_(BaseFolder() + "/ssh") {
    if (!HaveProgram("/usr/sbin/sshd") || !HaveProgram("/usr/bin/scp") ||
        !HaveProgram("/usr/bin/ssh-keygen") || !HaveProgram("/usr/bin/sync")) {
      return;
    }
    ::mkdir(folder_.c_str(), 0700);
    ::mkdir("/run/sshd", 0755);  // the privilege-separation folder sshd requires
    if (!Run("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/host_key") ||
        !Run("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/client_key") ||
        !Run("cp " + folder_ + "/client_key.pub " + folder_ + "/authorized_keys")) {
      return;
    }
    SocketAddress4 local{};
    vqSocket probe;
    if (probe.Startup() != 0 || probe.Open(kSocketKindTcp, 0, "127.0.0.1") < 0 ||
        probe.Bind() != 0 || !SocketLocalAddress(probe.Handle(), &local)) {
      return;
    }
    port_ = local.port;
    probe.Close();
    std::ofstream config(folder_ + "/sshd_config");
    config << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << folder_
           << "/host_key\nAuthorizedKeysFile " << folder_ << "/authorized_keys\nPidFile "
           << folder_ << "/sshd.pid\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
           << "PermitRootLogin prohibit-password\nCiphers aes128-ctr\n"
           << "Subsystem sftp internal-sftp\n";  // scp copies over the file subsystem
    config.close();
    std::ofstream known(folder_ + "/known_hosts");
    std::ifstream hostKey(folder_ + "/host_key.pub");
    std::string line;
    std::getline(hostKey, line);
    known << "[127.0.0.1]:" << port_ << " " << line << "\n";
    known.close();
    if (!Run("/usr/sbin/sshd -f " + folder_ + "/sshd_config")) return;
    // The process id is kept at once: the folder may be gone by the time this peer is.
    started_ = WaitFor([&] {
      std::ifstream pidFile(folder_ + "/sshd.pid");
      return static_cast<bool>(pidFile >> pid_) && pid_ > 0;
    });
  }
  ~ScpPeer() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  bool Ready() const { return started_; }

  // Seconds of one scp of `path` to `target` (push) or from `path` to the local `target` (pull),
  // then `sync` of the copy; a negative number on failure.
  double Copy(const std::string& path, const std::string& target, bool push) {
    const char* user = ::getenv("USER") != nullptr ? ::getenv("USER") : "root";
    const std::string remote = std::string(user) + "@127.0.0.1:";
    const std::string options = " -q -c aes128-ctr -P " + std::to_string(port_) + " -i " +
                                folder_ + "/client_key -o UserKnownHostsFile=" + folder_ +
                                "/known_hosts -o StrictHostKeyChecking=yes -o BatchMode=yes ";
    const std::string copy = push ? path + " " + remote + target : remote + path + " " + target;
    ::unlink(target.c_str());
    const Clock::time_point start = Clock::now();
    const bool copied = Run("/usr/bin/scp" + options + copy + " && /usr/bin/sync " + target);
    const double seconds = SecondsSince(start);
    ::unlink(target.c_str());
    return copied ? seconds : -1;
  }

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = 0;
  bool started_ = false;
};

// The chat line and the sshd every case shares, made at the first case and ended by main.
struct Peers {
  Line line;
  ScpPeer scp;
};
std::unique_ptr<Peers> sharedPeers;
Peers& SharedPeers() {
  if (!sharedPeers) sharedPeers = std::make_unique<Peers>();
  return *sharedPeers;
}

// Arguments: the file size in bytes and the direction (0 host to client, 1 client to host).
void BM_FileTransfer(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const bool toHost = state.range(1) != 0;
  const std::string path = BaseFolder().empty() ? std::string() : PayloadFile(bytes);
  if (path.empty()) {
    state.SkipWithError("no payload file");
    return;
  }
  Peers& peers = SharedPeers();
  if (!peers.line.ready) {
    state.SkipWithError("no chat line");
    return;
  }
  Side& from = toHost ? peers.line.client : peers.line.host;
  Side& to = toHost ? peers.line.host : peers.line.client;
  double ours = 0;
  double scp = 0;
  for (auto _ : state) {
    const double seconds = peers.line.Send(from, to, path, bytes);
    if (seconds < 0) {
      state.SkipWithError("a transfer failed");
      break;
    }
    ours += seconds;
    if (peers.scp.Ready()) {
      const double copied = peers.scp.Copy(path, BaseFolder() + "/scp-copy.bin", !toHost);
      if (copied < 0) {
        state.SkipWithError("scp failed");
        break;
      }
      scp += copied;
    }
    state.SetIterationTime(seconds);
  }
  const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
  state.counters["ours_MBps"] = static_cast<double>(bytes) / 1e6 / (ours / n);
  if (scp > 0) state.counters["scp_sync_MBps"] = static_cast<double>(bytes) / 1e6 / (scp / n);
}
BENCHMARK(BM_FileTransfer)
    ->ArgNames({"bytes", "to_host"})
    ->ArgsProduct({{1 << 10, 1 << 20, 16 << 20, 256 << 20}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Passes everything to the console reporter and keeps, per case, each repetition's rates.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto ours = run.counters.find("ours_MBps");
      if (ours == run.counters.end()) continue;
      Figures& figures = figures_[run.run_name.str()];
      if (figures.ours.empty()) order_.push_back(run.run_name.str());
      figures.ours.push_back(ours->second.value);
      auto scp = run.counters.find("scp_sync_MBps");
      figures.scp.push_back(scp != run.counters.end() ? scp->second.value : 0);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per case: "<case> ours <MB/s> scp+sync <MB/s> ratio <median> (<min>-<max>)".
  void PrintSummary() const {
    std::printf("\nours / scp followed by sync: median rates; ratio: median of the repetitions' "
                "ratios (lowest-highest), above 1 is faster than scp\n");
    for (const std::string& name : order_) {
      const Figures& figures = figures_.at(name);
      std::vector<double> ratios;
      for (size_t i = 0; i < figures.ours.size(); ++i) {
        if (figures.scp[i] > 0) ratios.push_back(figures.ours[i] / figures.scp[i]);
      }
      if (ratios.empty()) {
        std::printf("  %-44s ours %9.3f MB/s  (no scp)\n", name.c_str(), Median(figures.ours));
        continue;
      }
      std::printf("  %-44s ours %9.3f MB/s  scp+sync %9.3f MB/s  ratio %.2f (%.2f-%.2f)\n",
                  name.c_str(), Median(figures.ours), Median(figures.scp), Median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    }
  }

 private:
  struct Figures {
    std::vector<double> ours;
    std::vector<double> scp;
  };
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::map<std::string, Figures> figures_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = {
      argv[0], "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions)};
  arguments.insert(arguments.end(), argv + 1, argv + argc);  // later flags win
  std::vector<char*> benchmarkArgv;
  for (std::string& a : arguments) benchmarkArgv.push_back(a.data());
  int benchmarkArgc = static_cast<int>(benchmarkArgv.size());
  benchmark::Initialize(&benchmarkArgc, benchmarkArgv.data());
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, benchmarkArgv.data())) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintSummary();
  // The chat line and the sshd go before their folder.
  sharedPeers.reset();
  Run("rm -rf " + BaseFolder());
  return 0;
}

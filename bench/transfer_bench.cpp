// A file of 256 MiB sent over a live chat line on 127.0.0.1, host to client and client to host,
// from the request to the receiver's committed file; the same file copied with scp
// (-c aes128-ctr) to an sshd this benchmark starts on 127.0.0.1 with a configuration, host key,
// client key and known-hosts file of its own in a temporary folder. Reported: MB/s of each, the
// ratio ours / scp, and the figure of the lock-step sender (window 1). Without sshd and scp (the
// benchmark packages, see the Makefile) only ours is reported.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chat_line_sides.h"
#include "sessions/chat/session_end.h"
#include "sessions/transfer/transfer_start.h"
#include "support/platform/socket_io.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = size_t{256} << 20;
constexpr int kWaitLimitMs = 600000;

bool WaitFor(const std::function<bool()>& done) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string MakeFolder() {
  char name[] = "/tmp/quorin-transfer-bench-XXXXXX";
  return ::mkdtemp(name) != nullptr ? std::string(name) : std::string();
}

// A side in encryption mode 1 that takes uploads into a downloads folder of its own under `base`.
struct Side : ChatSide<QuietWindows> {
  Side(const char* name, const std::string& base) : ChatSide(name, 1) {
    app.transferTimeout = 60;
    app.allowUploads = 1;
    app.waits.transferConnectRetryMs = 5;
    downloads = base + "/" + name + "-downloads";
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
  explicit Line(const std::string& base) : host("alice", base), client("bob", base) {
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

  // Sends `path` from `from` as the send dialog does and waits until both sides are done; the
  // seconds taken, or a negative number on failure.
  double Send(Side& from, Side& to, const std::string& path, int window) {
    AppGlobals& app = from.app;
    app.transferSendWindow = window;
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
    struct stat status {};
    const bool done = WaitFor([&] {
      return ::stat(received.c_str(), &status) == 0 &&
             static_cast<size_t>(status.st_size) == kFileBytes;
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!done || !WaitFor([&] { return from.Idle() && to.Idle(); })) return -1;
    return seconds;
  }

  bool ready = false;
  Side host;
  Side client;
};

std::string WriteFile(const std::string& folder) {
  const std::string path = folder + "/payload.bin";
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::vector<uint64_t> block(1 << 17);
  for (size_t written = 0; written < kFileBytes; written += block.size() * 8) {
    for (uint64_t& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
  }
  return out ? path : std::string();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveProgram(const char* path) { return ::access(path, X_OK) == 0; }

// An sshd of this benchmark's own on 127.0.0.1, and scp copies to it.
class ScpPeer {
 public:
  explicit ScpPeer(const std::string& base) : folder_(base + "/ssh") {
    if (!HaveProgram("/usr/sbin/sshd") || !HaveProgram("/usr/bin/scp") ||
        !HaveProgram("/usr/bin/ssh-keygen")) {
      return;
    }
    ::mkdir(folder_.c_str(), 0700);
    ::mkdir("/run/sshd", 0755);  // the privilege-separation folder sshd requires
    if (!Run("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/host_key") ||
        !Run("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/client_key") ||
        !Run("cp " + folder_ + "/client_key.pub " + folder_ + "/authorized_keys")) {
      return;
    }
    for (port_ = 0; port_ == 0;) {
      SocketAddress4 local{};
      vqSocket probe;
      if (probe.Startup() != 0 || probe.Open(kSocketKindTcp, 0, "127.0.0.1") < 0 ||
          probe.Bind() != 0 || !SocketLocalAddress(probe.Handle(), &local)) {
        return;
      }
      port_ = local.port;
      probe.Close();
    }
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

  // Seconds of one scp of `path` into `target`, or a negative number.
  double Copy(const std::string& path, const std::string& target) {
    const std::string options = " -q -c aes128-ctr -P " + std::to_string(port_) + " -i " +
                                folder_ + "/client_key -o UserKnownHostsFile=" + folder_ +
                                "/known_hosts -o StrictHostKeyChecking=yes -o BatchMode=yes ";
    const Clock::time_point start = Clock::now();
    const bool copied =
        Run("/usr/bin/scp" + options + path + " " + std::string(::getenv("USER") ? ::getenv("USER") : "root") +
            "@127.0.0.1:" + target);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return copied ? seconds : -1;
  }

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = 0;
  bool started_ = false;
};

double MegabytesPerSecond(double seconds) {
  return seconds > 0 ? static_cast<double>(kFileBytes) / 1e6 / seconds : 0;
}

void BM_FileTransfer(benchmark::State& state) {
  const std::string base = MakeFolder();
  const std::string path = base.empty() ? std::string() : WriteFile(base);
  if (path.empty()) {
    state.SkipWithError("no payload file");
    return;
  }
  Line line(base);
  if (!line.ready) {
    state.SkipWithError("no chat line");
    return;
  }
  ScpPeer scp(base);
  double toClient = 0, toHost = 0, lockStep = 0, scpSeconds = 0;
  for (auto _ : state) {
    const double a = line.Send(line.host, line.client, path, kSppftSendWindow);
    const double b = line.Send(line.client, line.host, path, kSppftSendWindow);
    const double c = line.Send(line.host, line.client, path, 1);
    if (a < 0 || b < 0 || c < 0) {
      state.SkipWithError("a transfer failed");
      break;
    }
    toClient += a;
    toHost += b;
    lockStep += c;
    if (scp.Ready()) {
      const double s = scp.Copy(path, base + "/scp-copy.bin");
      if (s < 0) {
        state.SkipWithError("scp failed");
        break;
      }
      scpSeconds += s;
    }
    state.SetIterationTime(a + b);
  }
  const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
  state.counters["host_to_client_MBps"] = MegabytesPerSecond(toClient / n);
  state.counters["client_to_host_MBps"] = MegabytesPerSecond(toHost / n);
  state.counters["window1_MBps"] = MegabytesPerSecond(lockStep / n);
  if (scpSeconds > 0) {
    const double scpRate = MegabytesPerSecond(scpSeconds / n);
    state.counters["scp_MBps"] = scpRate;
    state.counters["ratio_host_to_client"] = MegabytesPerSecond(toClient / n) / scpRate;
    state.counters["ratio_client_to_host"] = MegabytesPerSecond(toHost / n) / scpRate;
  }
  Run("rm -rf " + base);
}
BENCHMARK(BM_FileTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

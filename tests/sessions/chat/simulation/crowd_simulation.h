// A crowd at the chat port on a clock of the test's own. The host's decisions are the program's
// (CallerPlaces and HeldBackAddresses, driven as the chat server drives them); the network, the
// callers and the processors are a model: each stranger and the partner has a round trip, each
// piece of work its cost on a machine with a few processors, and strangers connect again the
// moment they are let go. Thousands of callers over half a minute run in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a stranger does once connected, until the host lets it go.
enum class SimStranger {
  kSilent,      // sends nothing
  kStartFrame,  // sends the start frame, then nothing
  kPaced,       // answers each step just within its grace, then proves another key
  kHangUp,      // hangs up at once
};

struct SimCrowd {
  SimStranger kind = SimStranger::kStartFrame;
  int strangers = 0;
  // Their addresses, taken in turn; 0: the partner's own address.
  int addresses = 1;
  int64_t strangerRoundTripUs = 100;
  int64_t partnerRoundTripUs = 100;
  // The partner comes through a relay near the host: the kernel measures no round trip, the
  // partner's answers show it.
  bool partnerBehindRelay = false;
  // The strangers connect once, all within `burstUs`, and the partner right after; no renewal.
  bool burst = false;
  int64_t burstUs = 200000;
  // How long a stranger waits before it connects again after the host let it go.
  int64_t renewUs = 0;
};

struct SimHost {
  size_t places = 4096;
  int callerThreads = 8;
  int processors = 2;
  int64_t keyProofDeadlineUs = 5000000;
  int64_t holdBackFirstUs = 1000000;
  int64_t holdBackCapUs = 30000000;
  // The host's own time for each connection it accepts (and closes).
  int64_t acceptUs = 5;
};

struct SimResult {
  std::vector<double> servedSeconds;  // each try of the partner that got its session, in order
  int notServed = 0;                  // tries that did not
  double busyProcessorShare = 0;      // of the host's processors, over the run
  size_t mostPlacesHeld = 0;
  size_t mostHeldBackRecords = 0;
  int64_t strangerConnections = 0;
};

// Runs `tries` tries of the partner, one a second, starting once the crowd has come (two seconds
// of renewal, or right after a burst), and each try ends when its session starts or it is let go.
SimResult SimulateCrowd(const SimCrowd& crowd, const SimHost& host, int tries, uint64_t seed);

// Crowds at the chat port on a clock of the test's own (crowd_simulation.h): whatever the crowd
// (how many, from how many addresses, how they stall, the partner's round trip), a partner that
// answers each step in time is served within the time it takes alone plus a second, at every try.
#include "crowd_simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "sessions/chat/held_back_addresses.h"

namespace {

// Tries start one virtual second apart, so 20 of them spread the partner's arrivals over about
// twenty seconds of the crowd's life.
constexpr int kTries = 20;

// Filled by position in the list below, so a case that sets `tries` must also give its `host`; one
// that names only a crowd gets the default host and kTries.
struct CrowdCase {
  const char* name;
  SimCrowd crowd;
  SimHost host = {};
  // A crowd that keeps the host's accepts busy runs its events by the million: fewer tries.
  int tries = kTries;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CrowdCase; without it a failure would print the raw bytes of the case.
void PrintTo(const CrowdCase& c, std::ostream* out) { *out << c.name; }

// Strangers take addresses by index modulo `addresses`: 1024 over 64 gives sixteen each. With 0
// they all share the partner's key.
SimCrowd Crowd(SimStranger kind, int strangers, int addresses) {
  SimCrowd crowd;
  crowd.kind = kind;
  crowd.strangers = strangers;
  crowd.addresses = addresses;
  return crowd;
}

// With `relay` the kernel's figure stays at 50 us whatever `roundTripMs` is, so only the partner's
// answers reveal the long trip.
SimCrowd SlowPartner(SimCrowd crowd, int64_t roundTripMs, bool relay) {
  crowd.partnerRoundTripUs = roundTripMs * 1000;
  crowd.partnerBehindRelay = relay;
  return crowd;
}

// Has no effect on a burst crowd, whose strangers do not connect again.
SimCrowd Renewing(SimCrowd crowd, int64_t renewMs) {
  crowd.renewUs = renewMs * 1000;
  return crowd;
}

// Strangers are spread evenly over the burst: 5000 in 200 ms come 40 us apart, in 20 ms only 4 us
// apart, faster than the default 5 us per accept, so a queue builds up.
SimCrowd Burst(SimCrowd crowd, int64_t burstMs) {
  crowd.burst = true;
  crowd.burstUs = burstMs * 1000;
  return crowd;
}

SimHost Places(size_t places) {
  SimHost host;
  host.places = places;
  return host;
}

class CrowdSimulationTest : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(CrowdSimulationTest, APartnerThatAnswersInTimeIsServedWithinItsTimeAloneAndASecond) {
  const CrowdCase& c = GetParam();
  // Only the strangers go; the partner's round trip, relay and burst timing stay, so the bound
  // fits each case. A 300 ms partner needs six round trips (one to connect, three between blocks,
  // two after the proof), about 1.8 s, which allows about 2.8 s in the crowd.
  SimCrowd alone = c.crowd;
  alone.strangers = 0;
  const SimResult quiet = SimulateCrowd(alone, c.host, 1, 1);
  ASSERT_EQ(quiet.servedSeconds.size(), 1u);
  const double bound = quiet.servedSeconds[0] + 1.0;

  const SimResult result = SimulateCrowd(c.crowd, c.host, c.tries, 1);
  // max_element on an empty vector gives end(), which must not be dereferenced. The 0 used instead
  // would pass the bound, so the count of served tries is checked as well.
  const double worst = result.servedSeconds.empty()
                           ? 0
                           : *std::max_element(result.servedSeconds.begin(),
                                               result.servedSeconds.end());
  std::printf("%s: served %zu of %d, worst %.3f s (alone %.3f s), processors %.0f%% busy, %lld "
              "stranger connections, at most %zu places held\n",
              c.name, result.servedSeconds.size(), c.tries, worst, quiet.servedSeconds[0],
              100 * result.busyProcessorShare, static_cast<long long>(result.strangerConnections),
              result.mostPlacesHeld);
  // Counts tries turned away and also those still pending when the run ends.
  EXPECT_EQ(result.notServed, 0);
  EXPECT_EQ(result.servedSeconds.size(), static_cast<size_t>(c.tries));
  EXPECT_LE(worst, bound);
  EXPECT_LE(result.mostPlacesHeld, c.host.places);
  EXPECT_LE(result.mostHeldBackRecords, kMaxHeldBackAddresses);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Crowds, CrowdSimulationTest,
    ::testing::Values(
        CrowdCase{"StartFrameFrom250Addresses", Crowd(SimStranger::kStartFrame, 250, 250)},
        CrowdCase{"StartFrameFrom1100Addresses", Crowd(SimStranger::kStartFrame, 1100, 1100)},
        CrowdCase{"StartFrameFrom2000Addresses", Crowd(SimStranger::kStartFrame, 2000, 2000)},
        CrowdCase{"SilentFrom2000Addresses", Crowd(SimStranger::kSilent, 2000, 2000)},
        CrowdCase{"HangUpsFrom500AddressesBackAfter100Ms",
                  Renewing(Crowd(SimStranger::kHangUp, 500, 500), 100)},
        CrowdCase{"PartnerOnA50MsLinkAmong2000Addresses",
                  SlowPartner(Crowd(SimStranger::kStartFrame, 2000, 2000), 50, false)},
        CrowdCase{"PacedFrom64AddressesSixteenEach", Crowd(SimStranger::kPaced, 1024, 64)},
        CrowdCase{"PartnerBehindA300MsRelayAmong250Addresses",
                  SlowPartner(Crowd(SimStranger::kStartFrame, 250, 250), 300, true)},
        CrowdCase{"PartnerBehindA600MsRelayAmong250Addresses",
                  SlowPartner(Crowd(SimStranger::kStartFrame, 250, 250), 600, true)},
        CrowdCase{"StartFrameFrom256OnThePartnersAddress",
                  Crowd(SimStranger::kStartFrame, 256, 0)},
        CrowdCase{"PacedFrom256OnThePartnersAddress", Crowd(SimStranger::kPaced, 256, 0)},
        CrowdCase{"SilentBurstOf5000OnThePartnersAddress",
                  Burst(Crowd(SimStranger::kSilent, 5000, 0), 200)},
        CrowdCase{"FastSilentBurstOf5000OnThePartnersAddress",
                  Burst(Crowd(SimStranger::kSilent, 5000, 0), 20)},
        CrowdCase{"StartFrameFrom2000AddressesWith1024Places",
                  Crowd(SimStranger::kStartFrame, 2000, 2000), Places(1024)},
        CrowdCase{"PacedFrom2000AddressesWith1024Places", Crowd(SimStranger::kPaced, 2000, 2000),
                  Places(1024), 5}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace

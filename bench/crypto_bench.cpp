// Our AES counter mode, SHA-1, HMAC-SHA1 and PBKDF2 beside OpenSSL's, in one run. Each case runs as
// a pair, "ours/<case>" and "openssl/<case>"; after the usual table the program prints, for each
// pair, ours (and our portable path, which machines without the AES and SHA instructions take) as
// a fraction of OpenSSL's throughput (bulk cases) or of its time (derivations).
// On a busy machine run it with --benchmark_repetitions=5: the ratios then use the medians.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/crypto/aes_ctr.h"
#include "support/crypto/cipher_context.h"
#include "support/crypto/cpu_features.h"
#include "support/crypto/hmac_sha1.h"
#include "support/crypto/pbkdf2.h"
#include "support/crypto/sha1.h"

namespace {

std::vector<uint8_t> Filled(size_t length, uint8_t seed) {
  std::vector<uint8_t> v(length);
  for (size_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>(seed + i * 131);
  return v;
}

// ---- AES counter-mode keystream ----------------------------------------------------------------

// state.range(0): mode (1 = AES-128, 3 = AES-256); state.range(1): bytes.
void OursAesCtr(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const size_t length = static_cast<size_t>(state.range(1));
  std::vector<uint8_t> derived = Filled(66, 7);
  CipherContext context;
  uint8_t verifier[2];
  if (CipherInitFromKey(mode, verifier, &context, derived.data()) != vqCipherInitResult::kOk) {
    state.SkipWithError("init");
    return;
  }
  std::vector<uint8_t> data = Filled(length, 1);
  for (auto _ : state) {
    AesCtrCrypt(data.data(), data.size(), &context);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

// OpenSSL's AES-ECB over the same counter blocks, prepared outside the timed loop (OpenSSL does
// less work here than we do: no counter updates and no XOR into the data).
void OpensslAesCtr(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const size_t length = static_cast<size_t>(state.range(1));
  std::vector<uint8_t> key = Filled(CipherKeyLength(mode), 7);
  std::vector<uint8_t> counters(length, 0);
  for (size_t b = 0; b < length / 16; ++b) {
    uint64_t value = b + 1;
    for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  std::vector<uint8_t> out(length + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, mode == 1 ? EVP_aes_128_ecb() : EVP_aes_256_ecb(), nullptr, key.data(),
                     nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int written = 0;
    EVP_EncryptUpdate(ctx, out.data(), &written, counters.data(), static_cast<int>(length));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

void AesArgs(benchmark::internal::Benchmark* b) {
  for (int mode : {1, 3}) {
    for (int length : {4096, 1 << 20}) b->Args({mode, length});
  }
}

BENCHMARK(OursAesCtr)->Name("ours/aes_ctr")->Apply(AesArgs);
BENCHMARK(OpensslAesCtr)->Name("openssl/aes_ctr")->Apply(AesArgs);

// ---- SHA-1 --------------------------------------------------------------------------------------

void OursSha1(benchmark::State& state) {
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 3);
  uint8_t digest[20];
  for (auto _ : state) {
    vqSha1State sha;
    Sha1Begin(&sha);
    Sha1Update(&sha, data.data(), data.size());
    Sha1Final(&sha, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void OpensslSha1(benchmark::State& state) {
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 3);
  uint8_t digest[20];
  unsigned int length = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(OursSha1)->Name("ours/sha1")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(OpensslSha1)->Name("openssl/sha1")->Arg(64)->Arg(4096)->Arg(1 << 20);

// ---- HMAC-SHA1 ----------------------------------------------------------------------------------

void OursHmac(benchmark::State& state) {
  std::vector<uint8_t> key = Filled(32, 9);
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 4);
  uint8_t mac[20];
  for (auto _ : state) {
    vqHmacSha1State hmac;
    HmacSha1Begin(&hmac);
    (void)HmacSha1Key(key.data(), key.size(), &hmac);
    HmacSha1Data(data.data(), data.size(), &hmac);
    HmacSha1End(mac, 20, &hmac);
    benchmark::DoNotOptimize(mac);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void OpensslHmac(benchmark::State& state) {
  std::vector<uint8_t> key = Filled(32, 9);
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 4);
  uint8_t mac[20];
  size_t length = 0;
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(hmac);
  char digestName[] = "SHA1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end()};
  for (auto _ : state) {
    EVP_MAC_init(ctx, key.data(), key.size(), params);
    EVP_MAC_update(ctx, data.data(), data.size());
    EVP_MAC_final(ctx, mac, &length, sizeof mac);
    benchmark::DoNotOptimize(mac);
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(hmac);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(OursHmac)->Name("ours/hmac_sha1")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(OpensslHmac)->Name("openssl/hmac_sha1")->Arg(64)->Arg(4096)->Arg(1 << 20);

// ---- PBKDF2, 1000 iterations, each mode's derived length ---------------------------------------

void OursPbkdf2(benchmark::State& state) {
  std::vector<uint8_t> password = Filled(20, 5);
  std::vector<uint8_t> salt = Filled(16, 6);
  std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Pbkdf2HmacSha1(password.data(), password.size(), salt.data(), salt.size(), 1000, out.data(),
                   out.size());
    benchmark::DoNotOptimize(out.data());
  }
}

void OpensslPbkdf2(benchmark::State& state) {
  std::vector<uint8_t> password = Filled(20, 5);
  std::vector<uint8_t> salt = Filled(16, 6);
  std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()),
                           static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), 1000, static_cast<int>(out.size()),
                           out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(OursPbkdf2)->Name("ours/pbkdf2_1000")->Arg(34)->Arg(50)->Arg(66);
BENCHMARK(OpensslPbkdf2)->Name("openssl/pbkdf2_1000")->Arg(34)->Arg(50)->Arg(66);

// ---- the portable paths, for machines without the AES and SHA instructions --------------------

template <void (*Body)(benchmark::State&)>
void Portable(benchmark::State& state) {
  CryptoForcePortable(true);
  Body(state);
  CryptoForcePortable(false);
}

BENCHMARK(Portable<OursAesCtr>)->Name("portable/aes_ctr")->Apply(AesArgs);
BENCHMARK(Portable<OursSha1>)->Name("portable/sha1")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(Portable<OursHmac>)->Name("portable/hmac_sha1")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(Portable<OursPbkdf2>)->Name("portable/pbkdf2_1000")->Arg(34)->Arg(50)->Arg(66);

// ---- ratio report -------------------------------------------------------------------------------

// Passes everything to the console reporter and keeps each run's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median stands for the case; a loaded machine makes single
    // runs noisy.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nours relative to OpenSSL (throughput ratio for bulk cases, aim >= 0.80;\n"
                "time ratio for pbkdf2, aim <= 1.25)\n");
    for (const char* prefix : {"ours/", "portable/"}) {
      const std::string p = prefix;
      for (const auto& [name, oursTime] : times_) {
        if (name.rfind(p, 0) != 0) continue;
        const std::string rest = name.substr(p.size());
        auto other = times_.find("openssl/" + rest);
        if (other == times_.end() || oursTime <= 0) continue;
        const bool derivation = rest.rfind("pbkdf2", 0) == 0;
        const double ratio = derivation ? oursTime / other->second : other->second / oursTime;
        std::printf("  %-9s %-24s %s %.2f\n", prefix, rest.c_str(), derivation ? "time " : "speed",
                    ratio);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

// Our AES counter mode, SHA-1, HMAC-SHA1 and PBKDF2 beside OpenSSL's, as a caller would use each:
// the algorithm looked up once, then one context reused for every message. AES runs in OpenSSL's
// own counter mode (EVP), enciphering the data in place as ours does.
//
// Two comparisons, each case run as a pair:
// - "ours/..." against "openssl/...": both on everything the processor offers.
// - "portable/..." against "openssl_masked/...": our portable paths (CryptoForcePortable) against
//   OpenSSL without the AES and SHA instructions and without AVX (kMaskedCapabilities, set through
//   its OPENSSL_ia32cap variable, as on a processor that lacks them; --openssl_masked=VALUE sets
//   another value). OpenSSL reads the variable when it loads, so this half runs in a second
//   process: the program starts itself again for it.
//
// Every case runs kDefaultRepetitions times (--benchmark_repetitions changes it), interleaved at
// random so that a busy machine slows both sides of a pair alike. The last lines give, per pair,
// the median rates and the ratio ours / OpenSSL (above 1: ours is faster): the median of the
// repetitions' ratios (repetition i of ours over repetition i of OpenSSL), then the lowest and the
// highest of them. Pin it to one idle core: taskset -c 7 crypto_bench
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "median.h"
#include "support/crypto/aes_ctr.h"
#include "support/crypto/cipher_context.h"
#include "support/crypto/cpu_features.h"
#include "support/crypto/hmac_sha1.h"
#include "support/crypto/pbkdf2.h"
#include "support/crypto/sha1.h"
#include "support/platform/child_process.h"
#include "support/platform/executable_path.h"

namespace {

// OPENSSL_ia32cap: ~ clears bits of CPUID(1) ECX:EDX, and after the colon of CPUID(7) ECX:EBX.
// Cleared: AES-NI (ECX 25) and AVX (ECX 28); AVX2 (EBX 5), the AVX-512 family (EBX 16, 17, 21, 28,
// 30, 31), SHA (EBX 29), VAES and VPCLMULQDQ (ECX 9, 10). SSSE3 stays, as on the processors
// without AES-NI that still run: OpenSSL then takes its bit-sliced AES and its SSSE3 SHA-1.
constexpr char kMaskedCapabilities[] = "~0x1200000000000000:~0x00000600F0230020";
constexpr int kDefaultRepetitions = 5;
constexpr char kPortableFlag[] = "--portable_half=";  // the second process: where its lines go
constexpr char kMaskFlag[] = "--openssl_masked=";

std::vector<uint8_t> Filled(size_t length, uint8_t seed) {
  std::vector<uint8_t> v(length);
  for (size_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>(seed + i * 131);
  return v;
}

// ---- AES counter mode: args mode (1 = AES-128, 3 = AES-256), bytes per message ------------------

void OursAesCtr(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  std::vector<uint8_t> derived = Filled(kMaxDerivedLength, 7);
  CipherContext context;
  uint8_t verifier[kVerifierLength];
  if (CipherInitFromKey(mode, verifier, &context, derived.data()) != vqCipherInitResult::kOk) {
    state.SkipWithError("init");
    return;
  }
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(1)), 1);
  for (auto _ : state) {
    AesCtrCrypt(data.data(), data.size(), &context);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void OpensslAesCtr(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  EVP_CIPHER* cipher =
      EVP_CIPHER_fetch(nullptr, mode == 1 ? "AES-128-CTR" : "AES-256-CTR", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::vector<uint8_t> key = Filled(CipherKeyLength(mode), 7);
  const uint8_t iv[16] = {};
  if (cipher == nullptr || ctx == nullptr ||
      EVP_EncryptInit_ex2(ctx, cipher, key.data(), iv, nullptr) != 1) {
    state.SkipWithError("OpenSSL set-up");
  } else {
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(1)), 1);
    int written = 0;
    for (auto _ : state) {
      EVP_EncryptUpdate(ctx, data.data(), &written, data.data(), static_cast<int>(data.size()));
      benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
}

void AesArgs(benchmark::internal::Benchmark* b) {
  for (int mode : {1, 3}) {
    for (int length : {4096, 1 << 20}) b->Args({mode, length});
  }
}

// ---- SHA-1 and HMAC-SHA1 of one message: arg bytes ---------------------------------------------

void OursSha1(benchmark::State& state) {
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 3);
  uint8_t digest[kSha1DigestLength];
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
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (md == nullptr || ctx == nullptr) {
    state.SkipWithError("OpenSSL set-up");
  } else {
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 3);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
      EVP_DigestInit_ex2(ctx, md, nullptr);
      EVP_DigestUpdate(ctx, data.data(), data.size());
      EVP_DigestFinal_ex(ctx, digest, &length);
      benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}

void OursHmac(benchmark::State& state) {
  const std::vector<uint8_t> key = Filled(32, 9);
  std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 4);
  uint8_t mac[kSha1DigestLength];
  for (auto _ : state) {
    vqHmacSha1State hmac;
    HmacSha1Begin(&hmac);
    (void)HmacSha1Key(key.data(), key.size(), &hmac);  // a fresh state always takes a key
    HmacSha1Data(data.data(), data.size(), &hmac);
    HmacSha1End(mac, sizeof mac, &hmac);
    benchmark::DoNotOptimize(mac);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void OpensslHmac(benchmark::State& state) {
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = hmac == nullptr ? nullptr : EVP_MAC_CTX_new(hmac);
  char digestName[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end()};
  // The digest is chosen once; every message then only sets the key.
  if (ctx == nullptr || EVP_MAC_CTX_set_params(ctx, params) != 1) {
    state.SkipWithError("OpenSSL set-up");
  } else {
    const std::vector<uint8_t> key = Filled(32, 9);
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)), 4);
    uint8_t mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    for (auto _ : state) {
      EVP_MAC_init(ctx, key.data(), key.size(), nullptr);
      EVP_MAC_update(ctx, data.data(), data.size());
      EVP_MAC_final(ctx, mac, &length, sizeof mac);
      benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(hmac);
}

// ---- PBKDF2-HMAC-SHA1, 1000 iterations: arg the derived length of mode 1, 2 or 3 ----------------

constexpr size_t kPasswordLength = 20;
constexpr size_t kSaltLength = 16;

void OursPbkdf2(benchmark::State& state) {
  const std::vector<uint8_t> password = Filled(kPasswordLength, 5);
  const std::vector<uint8_t> salt = Filled(kSaltLength, 6);
  std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Pbkdf2HmacSha1(password.data(), password.size(), salt.data(), salt.size(), kCipherIterations,
                   out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void OpensslPbkdf2(benchmark::State& state) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
  EVP_KDF_CTX* ctx = kdf == nullptr ? nullptr : EVP_KDF_CTX_new(kdf);
  char digestName[] = "SHA1";
  int pkcs5 = 1;  // no lower bounds on salt and key length: mode 1 derives from an 8-byte salt
  const OSSL_PARAM setup[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5), OSSL_PARAM_construct_end()};
  if (ctx == nullptr || EVP_KDF_CTX_set_params(ctx, setup) != 1) {
    state.SkipWithError("OpenSSL set-up");
  } else {
    std::vector<uint8_t> password = Filled(kPasswordLength, 5);
    std::vector<uint8_t> salt = Filled(kSaltLength, 6);
    unsigned int iterations = kCipherIterations;
    std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
    // Each derivation hands over its password and salt, as a caller deriving for a new one does.
    const OSSL_PARAM each[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password.data(),
                                          password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iterations), OSSL_PARAM_construct_end()};
    for (auto _ : state) {
      EVP_KDF_derive(ctx, out.data(), out.size(), each);
      benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
  }
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
}

// ---- registration ------------------------------------------------------------------------------

void RegisterPairs(const std::string& ours, const std::string& openssl) {
  auto pair = [&](const char* name, void (*oursCase)(benchmark::State&),
                  void (*opensslCase)(benchmark::State&), auto&& args) {
    args(benchmark::RegisterBenchmark((ours + "/" + name).c_str(), oursCase));
    args(benchmark::RegisterBenchmark((openssl + "/" + name).c_str(), opensslCase));
  };
  auto messageLengths = [](benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(4096)->Arg(1 << 20);
  };
  auto derivedLengths = [](benchmark::internal::Benchmark* b) {
    for (int mode = 1; mode <= 3; ++mode) b->Arg(static_cast<int>(CipherDerivedLength(mode)));
  };
  pair("aes_ctr", OursAesCtr, OpensslAesCtr, AesArgs);
  pair("sha1", OursSha1, OpensslSha1, messageLengths);
  pair("hmac_sha1", OursHmac, OpensslHmac, messageLengths);
  pair("pbkdf2_1000", OursPbkdf2, OpensslPbkdf2, derivedLengths);
}

// ---- summary -----------------------------------------------------------------------------------

// Passes everything to the console reporter and keeps, per case, the rate of each repetition
// (bytes per second, or derivations per second for PBKDF2) in the order they ran.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      for (const char* counter : {"bytes_per_second", "items_per_second"}) {
        auto it = run.counters.find(counter);
        if (it != run.counters.end()) rates_[run.run_name.str()].push_back(it->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per pair: "<case> ours <rate> OpenSSL <rate> ratio <median> (<min>-<max>)".
  std::string Summary(const std::string& ours, const std::string& openssl) const {
    std::string out;
    for (const auto& [name, oursRates] : rates_) {
      if (name.rfind(ours + "/", 0) != 0) continue;
      const std::string rest = name.substr(ours.size() + 1);
      auto other = rates_.find(openssl + "/" + rest);
      if (other == rates_.end()) continue;
      const std::vector<double>& refRates = other->second;
      std::vector<double> ratios;
      for (size_t i = 0; i < oursRates.size() && i < refRates.size(); ++i) {
        ratios.push_back(oursRates[i] / refRates[i]);
      }
      if (ratios.empty()) continue;
      const bool derivation = rest.rfind("pbkdf2", 0) == 0;
      char line[200];
      std::snprintf(line, sizeof line,
                    "  %-22s ours %9.1f %-5s OpenSSL %9.1f %-5s ratio %.2f (%.2f-%.2f)\n",
                    rest.c_str(), Scaled(Median(oursRates), derivation),
                    derivation ? "/s" : "MB/s", Scaled(Median(refRates), derivation),
                    derivation ? "/s" : "MB/s", Median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
      out += line;
    }
    return out;
  }

 private:
  static double Scaled(double rate, bool derivation) { return derivation ? rate : rate / 1e6; }

  std::map<std::string, std::vector<double>> rates_;
};

// Starts this program again for the portable half, with OpenSSL masked and the same arguments, and
// returns the summary lines it wrote to `linesFile` (empty when it failed).
std::string RunPortableHalf(const std::vector<std::string>& arguments, const std::string& mask) {
  char linesFile[] = "/tmp/crypto_bench_portable_XXXXXX";
  const int fd = mkstemp(linesFile);
  if (fd < 0) return {};
  std::FILE* lines = fdopen(fd, "r");
  const std::string self = ReadExecutablePath();
  std::vector<std::string> args = {self, kPortableFlag + std::string(linesFile)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  setenv("OPENSSL_ia32cap", mask.c_str(), 1);
  std::fflush(stdout);
  ChildProcess child;
  int exitCode = -1;
  std::string text;
  if (!self.empty() && child.Start(argv.data()) == kChildStarted &&
      child.Wait(-1, -1, &exitCode) == kChildEnded && exitCode == 0 && lines != nullptr) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, lines) != nullptr) text += buffer;
  }
  if (lines != nullptr) std::fclose(lines);
  std::remove(linesFile);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The portable half is this program started again with kPortableFlag naming its lines' file.
  std::string portableLinesFile;
  std::string mask = kMaskedCapabilities;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(kPortableFlag, 0) == 0) {
      portableLinesFile = a.substr(std::strlen(kPortableFlag));
    } else if (a.rfind(kMaskFlag, 0) == 0) {
      mask = a.substr(std::strlen(kMaskFlag));
    } else {
      arguments.push_back(a);
    }
  }
  const bool portableHalf = !portableLinesFile.empty();

  std::vector<std::string> ownArguments = {argv[0],
                                           "--benchmark_repetitions=" +
                                               std::to_string(kDefaultRepetitions),
                                           "--benchmark_enable_random_interleaving=true"};
  ownArguments.insert(ownArguments.end(), arguments.begin(), arguments.end());  // later flags win
  std::vector<char*> benchmarkArgv;
  for (std::string& a : ownArguments) benchmarkArgv.push_back(a.data());
  int benchmarkArgc = static_cast<int>(benchmarkArgv.size());
  benchmark::Initialize(&benchmarkArgc, benchmarkArgv.data());
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, benchmarkArgv.data())) return 1;

  if (portableHalf) {
    CryptoForcePortable(true);
    RegisterPairs("portable", "openssl_masked");
  } else {
    RegisterPairs("ours", "openssl");
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  if (portableHalf) {
    std::FILE* out = std::fopen(portableLinesFile.c_str(), "w");
    if (out == nullptr) return 1;
    std::fputs(reporter.Summary("portable", "openssl_masked").c_str(), out);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  const std::string portableLines = RunPortableHalf(arguments, mask);
  std::printf("\nours / OpenSSL, both on everything the processor offers: median rates; ratio: "
              "median of the repetitions' ratios (lowest-highest)\n%s",
              reporter.Summary("ours", "openssl").c_str());
  std::printf("portable paths / OpenSSL masked (OPENSSL_ia32cap=%s)\n%s", mask.c_str(),
              portableLines.empty() ? "  (the portable half did not run)\n"
                                    : portableLines.c_str());
  return 0;
}

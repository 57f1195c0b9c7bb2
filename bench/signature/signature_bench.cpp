// Stamped-file verification against sha1sum over the same 100 MB file, and
// signing and verification rates. The file is made in a temporary folder when
// the benchmark starts and removed at the end.
#include "bench/common/smoke.h"
#include "engine/services/signature/digest_generator.h"
#include "engine/services/signature/elliptic_curve_context.h"
#include "engine/services/signature/sha1.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures stamping-related work at three levels: whole files and buffers through the signature
// service, SHA-1 over memory, and the bare curve operations. The file and service benchmarks share
// one fixture, built on first use, that holds a large stamped file, a small file and the small
// file's signature and key records. The memory and curve benchmarks make their own input and do
// not touch it. A smoke run shrinks the large file to 1 MB and the minimum times with it. After
// the benchmarks have run, main removes the fixture's folder.
const size_t kLargeFileBytes = benchsmoke::SmokeOr<size_t>(100u * 1024 * 1024, 1u << 20);

// Paths are kept twice: narrow for fopen and the shell, wide for the service calls.
struct SFixture {
  std::string folder;
  std::string stamped_path;  // 100 MB of content and a stamp
  std::wstring stamped_wide;
  std::string small_path;    // 1 KB
  std::wstring small_wide;
  std::vector<unsigned char> private_record;
  // Given its full size in advance, like the signature below, because builder_data_sign gets only
  // a pointer to write through.
  std::vector<unsigned char> public_record = std::vector<unsigned char>(TVO::kMaxPublicKeyRecord);
  std::vector<unsigned char> small_signature = std::vector<unsigned char>(TVO::kMaxSignatureRecord);
  // The same bytes as the small file, so its signature can be checked from memory without reading
  // the file.
  std::vector<unsigned char> small_data;
};

// Ends the program on a failed open or a short write, so nothing is measured on a partial file.
void WriteFile(const std::string& path, const std::vector<unsigned char>& data) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

SFixture& Fixture() {
  // The static's initialiser runs once, however often the library re-enters a benchmark.
  // Benchmarks fetch the fixture before their loop, so making the files is not timed.
  static SFixture fixture = [] {
    SFixture f;
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/tvo_signature_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      std::exit(1);
    }
    f.folder = folder;
    f.stamped_path = f.folder + "/large.dat";
    // Widens byte by byte, which is right only while the path is plain ASCII.
    f.stamped_wide.assign(f.stamped_path.begin(), f.stamped_path.end());
    f.small_path = f.folder + "/small.dat";
    f.small_wide.assign(f.small_path.begin(), f.small_path.end());

    std::mt19937 random(5);
    std::vector<unsigned char> data(kLargeFileBytes);
    for (size_t i = 0; i < data.size(); i += 4) {
      const uint32_t word = random();
      // Spreads one 32-bit draw over four bytes, lowest first: 0x11223344 becomes 44 33 22 11. The
      // second condition matters only for a size that is not a multiple of 4.
      for (size_t j = 0; j < 4 && i + j < data.size(); ++j) {
        data[i + j] = static_cast<unsigned char>(word >> (8 * j));
      }
    }
    WriteFile(f.stamped_path, data);
    f.small_data.assign(data.begin(), data.begin() + 1024);
    WriteFile(f.small_path, f.small_data);

    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    // The file must be complete on disk by now, since it is stamped by path. Zero means success.
    if (GetPW()->stamp_file(f.stamped_wide.c_str(), TVO::TestKeys::kTestOnlyPassPhrase) != 0) {
      std::fprintf(stderr, "cannot stamp %s\n", f.stamped_path.c_str());
      std::exit(1);
    }
    const std::string phrase = TVO::TestKeys::kTestOnlyPassPhrase;
    // The private record is a length byte followed by the phrase, so "abc" would be 03 61 62 63.
    // The length must fit in one byte, which limits a phrase to 255 characters.
    f.private_record.push_back(static_cast<unsigned char>(phrase.size()));
    f.private_record.insert(f.private_record.end(), phrase.begin(), phrase.end());
    // Leaves the signature and public key record that BM_ServiceVerifyBuffer later checks against
    // small_data.
    GetPW()->builder_data_sign(f.small_wide.c_str(), 0, f.small_signature.data(), f.public_record.data(),
                               f.private_record.data());
    return f;
  }();
  return fixture;
}

void BM_VerifyStampedFile100MB(benchmark::State& state) {
  SFixture& f = Fixture();
  for (auto _ : state) {
    if (GetPW()->verify_file(f.stamped_wide.c_str()) != 0) {
      state.SkipWithError("stamp does not verify");
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }
  }
  // Counts the content without the stamp, the same figure as for sha1sum, so the two rates compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeFileBytes));
}
BENCHMARK(BM_VerifyStampedFile100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(benchsmoke::SmokeOr(3.0, 0.001));

void BM_Sha1sum100MB(benchmark::State& state) {
  SFixture& f = Fixture();
  // The time includes starting a shell and the sha1sum process, a fixed cost that weighs more on
  // the small smoke file.
  const std::string command = "sha1sum " + f.stamped_path + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sha1sum failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeFileBytes));
}
// Real time is needed because the hashing happens in a child process, whose CPU time is not
// counted as this process's own.
BENCHMARK(BM_Sha1sum100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(benchsmoke::SmokeOr(3.0, 0.001));

void BM_Sha1Memory(benchmark::State& state) {
  std::vector<uint8_t> data(1 << 20, 0x5A);
  for (auto _ : state) {
    uint32_t digest[5];
    TVO::Sha1Words(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Sha1Memory);

// Whole operations of the service: key from the pass phrase, digest of a
// 1 KB file, field tables, signature.
void BM_ServiceSignSmallFile(benchmark::State& state) {
  SFixture& f = Fixture();
  // A separate buffer, so the fixture's signature stays as it was made for the verify benchmark.
  std::vector<unsigned char> signature(TVO::kMaxSignatureRecord);
  for (auto _ : state) {
    GetPW()->builder_data_sign(f.small_wide.c_str(), 0, signature.data(), nullptr, f.private_record.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ServiceSignSmallFile)->Unit(benchmark::kMillisecond);

void BM_ServiceVerifyBuffer(benchmark::State& state) {
  SFixture& f = Fixture();
  for (auto _ : state) {
    if (GetPW()->data_verify(f.small_signature.data(), f.public_record.data(), f.small_data.data(),
                             f.small_data.size()) != 0) {
      state.SkipWithError("signature does not verify");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ServiceVerifyBuffer)->Unit(benchmark::kMillisecond);

// The curve primitives alone, on one context.
void BM_CurveSign(benchmark::State& state) {
  TVO::CEllipticCurveContext curve;
  TVO::CDigestGenerator generator;
  TVO::SBigNumber secret, k, digest;
  const std::string phrase = TVO::TestKeys::kTestOnlyPassPhrase;
  generator.PrivateKeyFromPassPhrase(reinterpret_cast<const uint8_t*>(phrase.data()), phrase.size(), secret);
  // A generated number serves as the digest, so no hashing enters the curve timing.
  generator.TakeNumber(digest);
  TVO::CEllipticCurveContext::cpPair pair;
  for (auto _ : state) {
    // Each signature gets a new k, so the result covers many values; the cost of TakeNumber is
    // part of the measured time.
    generator.TakeNumber(k);
    curve.cpSign(secret, k, digest, pair);
    benchmark::DoNotOptimize(pair);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CurveSign)->Unit(benchmark::kMillisecond);

void BM_CurveVerify(benchmark::State& state) {
  TVO::CEllipticCurveContext curve;
  TVO::CDigestGenerator generator;
  TVO::SBigNumber secret, key, k, digest;
  const std::string phrase = TVO::TestKeys::kTestOnlyPassPhrase;
  generator.PrivateKeyFromPassPhrase(reinterpret_cast<const uint8_t*>(phrase.data()), phrase.size(), secret);
  // The key is the output and comes first; it must belong to the secret that signs below, or
  // verification fails.
  curve.cpMakePublicKey(key, secret);
  generator.TakeNumber(digest);
  generator.TakeNumber(k);
  TVO::CEllipticCurveContext::cpPair pair;
  curve.cpSign(secret, k, digest, pair);
  for (auto _ : state) {
    // Success is 1 here, unlike the service calls above, where it is 0.
    if (curve.cpVerify(key, digest, pair) != 1) {
      state.SkipWithError("signature does not verify");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CurveVerify)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows; anything left stops the program before a fixture
  // is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!Fixture().folder.empty()) {
    std::filesystem::remove_all(Fixture().folder);
  }
  return 0;
}

// English phonetic keys over the wamerican word list on one core, beside
// jellyfish's C metaphone (run in a Python child process on the same words),
// and the quality of both keys on 1,000 generated one-edit misspellings: the
// share whose key equals the intended word's, and the mean number of list
// words sharing the misspelling's key (the candidates a lookup must weigh).
#include "bench/common/smoke.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "engine/foundation/strings/string_classes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kEnglish = 0;

struct SCorpus {
  std::vector<std::string> words;  // UTF-8 as listed, for the peer
  std::vector<TVO::BaseString<char>> bytes;  // cp1252, for our keys
  std::vector<std::pair<std::string, std::string>> typos;  // (misspelling, word), UTF-8
  bool ok = false;
};

// UTF-8 to cp1252 for the letters of the list (ASCII and Latin-1); false
// for anything else.
bool ToCp1252(const std::string& utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

const SCorpus& Corpus() {
  static SCorpus corpus = [] {
    SCorpus c;
    std::ifstream list("/usr/share/dict/american-english");
    std::string word;
    while (std::getline(list, word)) {
      std::string bytes;
      if (!word.empty() && ToCp1252(word, bytes)) {
        c.words.push_back(word);
        c.bytes.emplace_back(bytes);
      }
    }
    // One-edit misspellings of ASCII words of 4 letters or more: a letter
    // dropped, doubled, replaced or two neighbours swapped.
    std::mt19937 random(20260417);
    while (c.typos.size() < 1000 && !c.words.empty()) {
      const std::string& w = c.words[random() % c.words.size()];
      bool plain = w.size() >= 4;
      for (char ch : w) {
        plain = plain && ch >= 'a' && ch <= 'z';
      }
      if (!plain) {
        continue;
      }
      std::string typo = w;
      const size_t at = random() % (w.size() - 1);
      switch (random() % 4) {
        case 0: typo.erase(at, 1); break;
        case 1: typo.insert(at, 1, typo[at]); break;
        case 2: typo[at] = static_cast<char>('a' + random() % 26); break;
        default: std::swap(typo[at], typo[at + 1]); break;
      }
      if (typo != w) {
        c.typos.emplace_back(typo, w);
      }
    }
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    try {
      c.ok = CMetaphone::Get().SetDataFilePath(std::wstring(TVO_METAPHONE_DAT, TVO_METAPHONE_DAT + sizeof TVO_METAPHONE_DAT - 1)) == 0;
    } catch (BWString* message) {
      delete message;
    }
    c.ok = c.ok && !c.words.empty();
    return c;
  }();
  return corpus;
}

TVO::BaseString<char> KeyOf(const std::string& bytes, CMetaphoneCache& cache) {
  TVO::BaseString<char> key;
  CMetaphone::Get().GetMetaphone(bytes, kEnglish, key, cache);
  return key;
}

void BM_EnglishKeys(benchmark::State& state) {
  const SCorpus& corpus = Corpus();
  if (!corpus.ok) {
    state.SkipWithError("word list or phonetic data file missing");
    return;
  }
  CMetaphoneCache cache;
  TVO::BaseString<char> key;
  for (auto _ : state) {
    for (const auto& word : corpus.bytes) {
      CMetaphone::Get().GetMetaphone(word, kEnglish, key, cache);
      benchmark::DoNotOptimize(key.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes.size()));

  // Quality on the misspellings.
  std::unordered_map<std::string, int> counts;
  for (const auto& word : corpus.bytes) {
    ++counts[KeyOf(word, cache)];
  }
  int same = 0;
  double sharing = 0;
  for (const auto& [typo, word] : corpus.typos) {
    std::string typoBytes, wordBytes;
    ToCp1252(typo, typoBytes);
    ToCp1252(word, wordBytes);
    const std::string typoKey = KeyOf(typoBytes, cache);
    same += typoKey == KeyOf(wordBytes, cache) ? 1 : 0;
    auto found = counts.find(typoKey);
    sharing += found == counts.end() ? 0 : found->second;
  }
  state.counters["same_key_share"] = static_cast<double>(same) / static_cast<double>(corpus.typos.size());
  state.counters["words_sharing_key"] = sharing / static_cast<double>(corpus.typos.size());
}
BENCHMARK(BM_EnglishKeys)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

// The peer, in the same run: its own timing loop excludes Python's start-up.
void BM_JellyfishMetaphone(benchmark::State& state) {
  const SCorpus& corpus = Corpus();
  std::string pattern = (std::filesystem::temp_directory_path() / "phonbenchXXXXXX").string();
  char* folder = pattern.data();
  if (corpus.words.empty() || mkdtemp(folder) == nullptr) {
    state.SkipWithError("no word list");
    return;
  }
  const std::string words = std::string(folder) + "/words", typos = std::string(folder) + "/typos";
  {
    std::ofstream w(words), t(typos);
    for (const auto& word : corpus.words) w << word << "\n";
    for (const auto& [typo, word] : corpus.typos) t << typo << "\t" << word << "\n";
  }
  double rate = 0, same = 0, sharing = 0;
  for (auto _ : state) {
    const std::string command = "/usr/bin/python3 " + std::string(TVO_JELLYFISH_PEER) + " " + words + " " + typos;
    FILE* peer = popen(command.c_str(), "r");
    if (peer == nullptr || std::fscanf(peer, "%lf %lf %lf", &rate, &same, &sharing) != 3) {
      if (peer != nullptr) pclose(peer);
      state.SkipWithError("python3-jellyfish is not installed");
      break;
    }
    pclose(peer);
  }
  std::remove(words.c_str());
  std::remove(typos.c_str());
  std::remove(folder);
  state.counters["keys_per_second"] = rate;
  state.counters["same_key_share"] = same;
  state.counters["words_sharing_key"] = sharing;
}
BENCHMARK(BM_JellyfishMetaphone)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

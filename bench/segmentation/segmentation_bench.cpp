// Speed of the GB segmenter on modern prose, and how well its word boundaries
// agree with those of the word-list peer (python3-jieba's default mode), which
// runs on the same text in a child process.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "segmentation/hanseg.h"
#include "segmentation/test_text.h"

extern char** environ;

namespace {

using seg::test::Iconv;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (const char c : s) {
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return n;
}

std::u32string Decode(const std::string& utf8) {
  const std::string raw = Iconv(utf8, "UTF-32LE", "UTF-8");
  std::u32string out(raw.size() / 4, U'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char32_t>(static_cast<unsigned char>(raw[4 * i])) |
             (static_cast<char32_t>(static_cast<unsigned char>(raw[4 * i + 1])) << 8) |
             (static_cast<char32_t>(static_cast<unsigned char>(raw[4 * i + 2])) << 16);
  }
  return out;
}

bool IsHan(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

struct SCorpus {
  std::vector<std::string> utf8;
  std::vector<std::string> gb;
  size_t chars = 0;
};

const SCorpus& Corpus() {
  static const SCorpus corpus = [] {
    std::ifstream in(HANSEG_BENCH_TEXT);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCorpus c;
    c.utf8 = Lines(text);
    for (const std::string& l : c.utf8) {
      c.gb.push_back(Iconv(l, "GBK", "UTF-8"));
      c.chars += Utf8Chars(l);
    }
    return c;
  }();
  return corpus;
}

bool OpenOnce() {
  static const bool open = OpenDict(nullptr) != 0;
  return open;
}

// Words of one GB line, in UTF-8.
std::vector<std::string> Segment(const std::string& gb_line) {
  std::vector<LEXICAL> entries(gb_line.size() + 2, LEXICAL{'2', nullptr});
  int count = 0;
  TransHanseg(gb_line.c_str(), entries.data(), static_cast<int>(entries.size()), &count);
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) {
    words.push_back(Iconv(entries[static_cast<size_t>(i)].word, "UTF-8", "GBK"));
  }
  for (LEXICAL& e : entries) {
    free_lexical(&e);
  }
  return words;
}

// Boundaries between neighbouring Han characters of the line that a
// segmentation puts a word break between. Characters that the segmentation
// leaves out (particles it skips, punctuation) count as words of their own.
std::set<size_t> HanBoundaries(const std::u32string& line, const std::vector<std::string>& words) {
  std::vector<int> word_of(line.size(), -1);
  size_t pos = 0;
  int w = 0;
  for (const std::string& word : words) {
    for (const char32_t c : Decode(word)) {
      if (!IsHan(c)) {
        continue;
      }
      while (pos < line.size() && line[pos] != c) {
        ++pos;
      }
      if (pos < line.size()) {
        word_of[pos++] = w;
      }
    }
    ++w;
  }
  std::set<size_t> boundaries;
  for (size_t i = 1; i < line.size(); ++i) {
    if (IsHan(line[i - 1]) && IsHan(line[i]) && (word_of[i] < 0 || word_of[i] != word_of[i - 1])) {
      boundaries.insert(i);
    }
  }
  return boundaries;
}

struct SPeer {
  double chars_per_second = 0;
  std::vector<std::vector<std::string>> words;
};

// Runs the peer on the text: its speed, then its words of every line.
SPeer RunPeer() {
  static const char* kScript =
      "import sys, time, jieba\n"
      "jieba.setLogLevel(60)\n"
      "lines = [l.rstrip('\\n') for l in open(sys.argv[1], encoding='utf-8') if l.strip()]\n"
      "jieba.initialize()\n"
      "out = [jieba.lcut(l) for l in lines]\n"
      "chars = sum(len(l) for l in lines)\n"
      "best = 0.0\n"
      "t0 = time.perf_counter()\n"
      "while time.perf_counter() - t0 < 3.0:\n"
      "    t = time.perf_counter()\n"
      "    for l in lines: jieba.lcut(l)\n"
      "    best = max(best, chars / (time.perf_counter() - t))\n"
      "print(best)\n"
      "for words in out: print('\\x1f'.join(words))\n";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(kScript),
                  const_cast<char*>(HANSEG_BENCH_TEXT), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) {
    output.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the peer (python3 with jieba) did not run");
  }
  SPeer peer;
  std::istringstream in(output);
  std::string line;
  std::getline(in, line);
  peer.chars_per_second = std::stod(line);
  while (std::getline(in, line)) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t sep; (sep = line.find('\x1f', start)) != std::string::npos; start = sep + 1) {
      words.push_back(line.substr(start, sep - start));
    }
    words.push_back(line.substr(start));
    peer.words.push_back(words);
  }
  return peer;
}

void BM_SegmentGb(benchmark::State& state) {
  const SCorpus& corpus = Corpus();
  if (!OpenOnce()) {
    state.SkipWithError("the dictionaries beside libhanseg.so cannot be opened");
    return;
  }
  std::vector<LEXICAL> entries(256, LEXICAL{'2', nullptr});
  for (auto _ : state) {
    for (const std::string& line : corpus.gb) {
      int count = 0;
      TransHanseg(line.c_str(), entries.data(), static_cast<int>(entries.size()), &count);
      benchmark::DoNotOptimize(count);
      for (int i = 0; i < count; ++i) {
        free_lexical(&entries[static_cast<size_t>(i)]);
      }
    }
  }
  state.counters["chars_per_second"] =
      benchmark::Counter(static_cast<double>(corpus.chars * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SegmentGb)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Our best speed over many passes of the text, for comparison with the
// peer's best pass on a machine whose load varies.
double BestSpeed(const SCorpus& corpus) {
  std::vector<LEXICAL> entries(256, LEXICAL{'2', nullptr});
  double best = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    const auto t = std::chrono::steady_clock::now();
    for (const std::string& line : corpus.gb) {
      int count = 0;
      TransHanseg(line.c_str(), entries.data(), static_cast<int>(entries.size()), &count);
      for (int i = 0; i < count; ++i) {
        free_lexical(&entries[static_cast<size_t>(i)]);
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t;
    best = std::max(best, static_cast<double>(corpus.chars) / took.count());
  }
  return best;
}

// The peer next to us: both best speeds, their ratio, and the boundary
// agreement (F1 over the breaks between neighbouring Han characters).
void BM_PeerAndAgreement(benchmark::State& state) {
  const SCorpus& corpus = Corpus();
  if (!OpenOnce()) {
    state.SkipWithError("the dictionaries beside libhanseg.so cannot be opened");
    return;
  }
  SPeer peer;
  for (auto _ : state) {
    peer = RunPeer();
  }
  size_t ours = 0;
  size_t theirs = 0;
  size_t common = 0;
  for (size_t i = 0; i < corpus.utf8.size() && i < peer.words.size(); ++i) {
    const std::u32string line = Decode(corpus.utf8[i]);
    const std::set<size_t> a = HanBoundaries(line, Segment(corpus.gb[i]));
    const std::set<size_t> b = HanBoundaries(line, peer.words[i]);
    ours += a.size();
    theirs += b.size();
    for (const size_t p : a) {
      common += b.count(p);
    }
  }
  const double ours_best = BestSpeed(corpus);
  state.counters["peer_best_chars_per_second"] = peer.chars_per_second;
  state.counters["our_best_chars_per_second"] = ours_best;
  state.counters["speed_ratio"] = ours_best / peer.chars_per_second;
  state.counters["boundary_agreement_f1"] =
      ours + theirs == 0 ? 1.0 : 2.0 * static_cast<double>(common) / static_cast<double>(ours + theirs);
  state.counters["boundary_precision"] = ours == 0 ? 1.0 : static_cast<double>(common) / static_cast<double>(ours);
  state.counters["boundary_recall"] = theirs == 0 ? 1.0 : static_cast<double>(common) / static_cast<double>(theirs);
}
BENCHMARK(BM_PeerAndAgreement)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Speed of the registry XML reader and writer on a persisted map of a few
// hundred installed glossaries (about 3.5 MB of XML), beside libxml2 parsing
// the same text in this process and xmllint --noout on the same file as
// floors; and the compressed envelope's size and speed beside zlib in this
// process (level 6, as the envelope uses) and gzip -6 on the same body.
#include "bench/common/smoke.h"
#include "engine/registry/server_reg.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <zlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int kGlossaries = benchsmoke::SmokeOr(650, 40);

struct SCorpus {
  IBServerReg* names = nullptr;  // names node of the persisted map
  IBServerReg* tree = nullptr;
  std::string xml;
  std::vector<unsigned char> body;  // the binary body without envelope
  std::string folder;
  std::string xml_path;
  std::string body_path;
};

// Removes the benchmark's files when the program ends.
struct SFolderRemover {
  std::string path;
  ~SFolderRemover() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

IBServerReg* text_leaf(IBServerReg* item, int id, const std::string& text) {
  IBServerReg* leaf = item->insert_last_child(id);
  leaf->set(reinterpret_cast<const unsigned char*>(text.c_str()), -1);
  return leaf;
}

// A persisted map as the content server writes it: per glossary its file,
// URI, attributes, header XML and the offsets of its 16 sections.
IBServerReg* make_map() {
  IBServerReg* root = GetSR()->new_node();
  root->set_id(7891);
  IBServerReg* list = root->create(10)->create(8);
  for (int g = 0; g < kGlossaries; ++g) {
    IBServerReg* item = list->insert_last_child(2);
    std::string n = std::to_string(g);
    text_leaf(item, 2, "glossary_" + n + ".tvd");
    text_leaf(item, 4, "tvd://en-fr/general/" + n);
    item->insert_last_child(8)->set(g % 21);
    item->insert_last_child(10)->set((g * 7) % 21);
    item->insert_last_child(12)->set(5000 + g);
    item->insert_last_child(14)->set(0x1000 | g);
    text_leaf(item, 18, "General dictionary \xc3\xa9" "dition " + n);
    item->insert_last_child(22)->set(1);
    IBServerReg* tables = item->insert_last_child(24)->insert_last_child(4);
    long long offset = 364;
    for (int s = 0; s < 16; ++s) {
      IBServerReg* section = tables->insert_last_child(2);
      long long size = 1000LL * (s + 1) + g;
      section->insert_last_child(2)->set(offset);
      section->insert_last_child(4)->set(size);
      offset += size;
    }
    item->insert_last_child(26)->set(g % 40);
    item->insert_last_child(28)->set((g + 3) % 40);
    item->insert_last_child(32)->set(25000 + 13 * g);
    text_leaf(item, 42, "<header><name>General " + n + "</name><lang>en&amp;fr</lang></header>");
    text_leaf(item, 44, "abcdefghijklmnopqrstuvwxyz\xc3\xa0\xc3\xa9\xc3\xa8");
    item->insert_last_child(50)->set(static_cast<long long>(offset));
  }
  return root;
}

SCorpus& corpus() {
  static SCorpus c = [] {
    SCorpus s;
    IBServerReg* names_root = BuildEmbeddedNamesTree();
    s.names = names_root->open(7891);
    s.tree = make_map();
    char* text = nullptr;
    int len = 0;
    s.tree->to_xml(&text, &len, s.names, false);
    s.xml.assign(text, static_cast<size_t>(len - 1));
    GetSR()->sr_free(text);
    unsigned char* plain = nullptr;
    s.tree->to_buffer(&plain, &len, kFormPlain, nullptr, 0);
    // The body follows the letter and its length number.
    size_t header = 1 + (plain[1] < 0x40 ? 1 : plain[1] < 0x80 ? 2 : plain[1] < 0xC0 ? 3 : 5);
    s.body.assign(plain + header, plain + len);
    GetSR()->sr_free(plain);
    std::string folder = (std::filesystem::temp_directory_path() / "registry_benchXXXXXX").string();
    s.folder = mkdtemp(folder.data());
    static SFolderRemover remover{s.folder};
    s.xml_path = s.folder + "/map.xml";
    s.body_path = s.folder + "/map.body";
    std::ofstream(s.xml_path, std::ios::binary) << s.xml;
    std::ofstream(s.body_path, std::ios::binary).write(reinterpret_cast<const char*>(s.body.data()),
                                                       static_cast<std::streamsize>(s.body.size()));
    return s;
  }();
  return c;
}

// Runs a peer with standard output sent to a file; returns the wall time in
// seconds, or a negative value when it failed.
double run_peer(const std::vector<std::string>& args, const std::string& out_path) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double file_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<double>(in.tellg());
}

void BM_ParseXml(benchmark::State& state) {
  SCorpus& c = corpus();
  for (auto _ : state) {
    IBServerReg* tree = GetSR()->from_xml(c.xml.c_str(), nullptr, c.names, nullptr);
    if (!tree->ok()) state.SkipWithError("parse failed");
    tree->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.xml.size()) * state.iterations());
  state.counters["xml_mb"] = static_cast<double>(c.xml.size()) / 1e6;
}
BENCHMARK(BM_ParseXml)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

void BM_WriteXml(benchmark::State& state) {
  SCorpus& c = corpus();
  for (auto _ : state) {
    char* text = nullptr;
    int len = 0;
    if (c.tree->to_xml(&text, &len, c.names, false) != 0) state.SkipWithError("write failed");
    GetSR()->sr_free(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.xml.size()) * state.iterations());
}
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

// The floor: a well-formedness check of the same file by xmllint, best of five
// runs (process start included, as for any child).
void BM_XmllintNoout(benchmark::State& state) {
  SCorpus& c = corpus();
  double best = 1e9;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      double t = run_peer({"/usr/bin/xmllint", "--noout", c.xml_path}, "/dev/null");
      if (t < 0) {
        state.SkipWithError("xmllint failed");
        return;
      }
      best = std::min(best, t);
    }
  }
  state.counters["xmllint_mb_per_s"] = static_cast<double>(c.xml.size()) / 1e6 / best;
}
BENCHMARK(BM_XmllintNoout)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same text parsed into a libxml2 document in this process: the peer
// without the cost of starting a program and reading a file.
void BM_Libxml2Parse(benchmark::State& state) {
  SCorpus& c = corpus();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(c.xml.data(), static_cast<int>(c.xml.size()), "map.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) {
      state.SkipWithError("libxml2 failed");
      return;
    }
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.xml.size()) * state.iterations());
}
BENCHMARK(BM_Libxml2Parse)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

void BM_CompressedEnvelope(benchmark::State& state) {
  SCorpus& c = corpus();
  int len = 0;
  for (auto _ : state) {
    unsigned char* data = nullptr;
    if (c.tree->to_buffer(&data, &len, kFormCompressed, nullptr, 0) != 0) state.SkipWithError("write failed");
    GetSR()->sr_free(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.body.size()) * state.iterations());
  state.counters["body_bytes"] = static_cast<double>(c.body.size());
  state.counters["envelope_bytes"] = len;
  state.counters["ratio"] = static_cast<double>(len) / static_cast<double>(c.body.size());
}
BENCHMARK(BM_CompressedEnvelope)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

void BM_ReadCompressedEnvelope(benchmark::State& state) {
  SCorpus& c = corpus();
  unsigned char* data = nullptr;
  int len = 0;
  c.tree->to_buffer(&data, &len, kFormCompressed, nullptr, 0);
  for (auto _ : state) {
    IBServerReg* tree = GetSR()->from_buffer(data, len, nullptr);
    if (!tree->ok()) state.SkipWithError("read failed");
    tree->Release();
  }
  GetSR()->sr_free(data);
  state.SetBytesProcessed(static_cast<int64_t>(c.body.size()) * state.iterations());
}
BENCHMARK(BM_ReadCompressedEnvelope)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

// zlib's compress2 at level 6 and uncompress over the same body, in this
// process: what the envelope costs beyond zlib itself.
void BM_ZlibCompress6(benchmark::State& state) {
  SCorpus& c = corpus();
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(c.body.size())));
  uLongf size = 0;
  for (auto _ : state) {
    size = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &size, c.body.data(), static_cast<uLong>(c.body.size()), 6) != Z_OK) {
      state.SkipWithError("compress2 failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.body.size()) * state.iterations());
  state.counters["zlib_bytes"] = static_cast<double>(size);
  state.counters["zlib_ratio"] = static_cast<double>(size) / static_cast<double>(c.body.size());
}
BENCHMARK(BM_ZlibCompress6)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

void BM_ZlibUncompress(benchmark::State& state) {
  SCorpus& c = corpus();
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(c.body.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &size, c.body.data(), static_cast<uLong>(c.body.size()), 6);
  std::vector<unsigned char> plain(c.body.size());
  for (auto _ : state) {
    uLongf out = static_cast<uLongf>(plain.size());
    if (uncompress(plain.data(), &out, packed.data(), size) != Z_OK) {
      state.SkipWithError("uncompress failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.body.size()) * state.iterations());
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::SmokeOr(2.0, 0.001));

// gzip -6 over the same body, best of five runs.
void BM_Gzip6(benchmark::State& state) {
  SCorpus& c = corpus();
  std::string out = c.folder + "/map.body.gz";
  double best = 1e9;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      double t = run_peer({"/usr/bin/gzip", "-6", "-c", c.body_path}, out);
      if (t < 0) {
        state.SkipWithError("gzip failed");
        return;
      }
      best = std::min(best, t);
    }
  }
  double size = file_size(out);
  state.counters["gzip_bytes"] = size;
  state.counters["gzip_ratio"] = size / static_cast<double>(c.body.size());
  state.counters["gzip_mb_per_s"] = static_cast<double>(c.body.size()) / 1e6 / best;
}
BENCHMARK(BM_Gzip6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

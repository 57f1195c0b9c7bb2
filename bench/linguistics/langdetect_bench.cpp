// Language detection of short texts (3 to 12 words, taken from translation
// catalogs by make_texts.py) by the engine, with its common-words file,
// beside libexttextcat given the fingerprints of the same eight languages.
// Each iteration classifies every text once; items per second are texts per
// second. The counters give the accuracy over the texts: for the engine the
// share whose detected set is exactly the true language, the share whose set
// holds it and the mean set size; for libexttextcat the share whose first
// choice is right and the share where any choice is.
//
// The texts come from the file named by TVO_LANGDETECT_TEXTS ("<language
// index>\t<text>" lines); a smoke run without it takes a few texts of its
// own. The engine is given wide text, as the content server hands it over;
// the conversion from UTF-8 is done beforehand.

#include "bench/common/smoke.h"
#include "bench/linguistics/textcat_harness.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/text_language_detection.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct SText {
  int32_t language;
  std::string utf8;
  TVO::BaseString<wchar_t> wide;
};

TVO::BaseString<wchar_t> Widen(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t value = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + static_cast<size_t>(k) < utf8.size(); ++k) {
      value = (value << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    }
    out.push_back(static_cast<wchar_t>(value));
    i += static_cast<size_t>(n);
  }
  return TVO::BaseString<wchar_t>(out);
}

// Two texts in each of the eight languages, in the file's form, so that a
// smoke run needs neither make_texts.py nor the catalogs it reads.
const char kSmokeTexts[] =
    "0\tOpen the file and save your changes\n"
    "0\tThe printer is not connected to this computer\n"
    "1\tOuvrir le fichier et enregistrer les modifications\n"
    "1\tL'imprimante n'est pas connectée à cet ordinateur\n"
    "2\tApri il file e salva le modifiche\n"
    "2\tLa stampante non è collegata a questo computer\n"
    "3\tAbrir el archivo y guardar los cambios\n"
    "3\tLa impresora no está conectada a este equipo\n"
    "4\tOpen het bestand en sla de wijzigingen op\n"
    "4\tDe printer is niet verbonden met deze computer\n"
    "5\tAbrir o arquivo e salvar as alterações\n"
    "5\tA impressora não está ligada a este computador\n"
    "6\tDie Datei öffnen und die Änderungen speichern\n"
    "6\tDer Drucker ist nicht mit diesem Rechner verbunden\n"
    "13\tDosyayı aç ve değişiklikleri kaydet\n"
    "13\tYazıcı bu bilgisayara bağlı değil\n";

const std::vector<SText>& Texts() {
  static const std::vector<SText> texts = [] {
    const char* path = std::getenv("TVO_LANGDETECT_TEXTS");
    if (path == nullptr && !benchsmoke::Smoke()) {
      throw std::runtime_error("set TVO_LANGDETECT_TEXTS to the file make_texts.py wrote");
    }
    std::ifstream file;
    std::istringstream smoke(kSmokeTexts);
    if (path != nullptr) {
      file.open(path);
    }
    std::istream& in = path != nullptr ? static_cast<std::istream&>(file) : smoke;
    std::vector<SText> out;
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        continue;
      }
      SText text{std::atoi(line.substr(0, tab).c_str()), line.substr(tab + 1), {}};
      text.wide = Widen(text.utf8);
      out.push_back(std::move(text));
    }
    if (out.empty()) {
      throw std::runtime_error("no texts in TVO_LANGDETECT_TEXTS");
    }
    return out;
  }();
  return texts;
}

void BM_EngineDetection(benchmark::State& state) {
  const auto& texts = Texts();
  CTextLanguageDetection detection;
  if (!detection.InitCommonWordsForLanguageMap(L"" TVO_COMMON_WORDS_FILE, CDefaultLexicalParser::s_wszWordSeperators)) {
    state.SkipWithError("cannot read the common-words file");
    return;
  }
  IntSet languages;
  for (auto _ : state) {
    for (const SText& text : texts) {
      benchmark::DoNotOptimize(detection.FindTextLanguages(text.wide, languages));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));

  double exact = 0;
  double contains = 0;
  double sizes = 0;
  for (const SText& text : texts) {
    detection.FindTextLanguages(text.wide, languages);
    exact += languages.size() == 1 && languages.count(text.language) == 1 ? 1 : 0;
    contains += languages.count(text.language) == 1 ? 1 : 0;
    sizes += static_cast<double>(languages.size());
  }
  const auto n = static_cast<double>(texts.size());
  state.counters["alone"] = exact / n;
  state.counters["contains"] = contains / n;
  state.counters["mean_set"] = sizes / n;
}
BENCHMARK(BM_EngineDetection)->Unit(benchmark::kMillisecond);

void BM_ExtTextcat(benchmark::State& state) {
  const auto& texts = Texts();
  const std::map<std::string, int32_t> codes = {{"en", 0}, {"fr", 1}, {"it", 2}, {"es", 3},
                                                 {"nl", 4}, {"pt", 5}, {"de", 6}, {"tr", 13}};
  const std::string conf =
      (std::filesystem::temp_directory_path() / ("tvo_langdetect_bench_" + std::to_string(::getpid()) + ".conf")).string();
  {
    std::ofstream out(conf);
    for (const auto& [code, language] : codes) {
      out << code << ".lm " << code << "--utf8\n";
    }
  }
  void* handle = tvo_textcat_open(conf.c_str(), "/usr/share/libexttextcat/");
  std::remove(conf.c_str());
  if (handle == nullptr) {
    state.SkipWithError("libexttextcat did not load its fingerprints");
    return;
  }
  char result[1024];
  for (auto _ : state) {
    for (const SText& text : texts) {
      tvo_textcat_classify(handle, text.utf8.data(), text.utf8.size(), result, sizeof result);
      benchmark::DoNotOptimize(result[0]);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));

  double first = 0;
  double any = 0;
  for (const SText& text : texts) {
    tvo_textcat_classify(handle, text.utf8.data(), text.utf8.size(), result, sizeof result);
    // "[en--utf8][fr--utf8]": the choices in order.
    bool isFirst = true;
    bool found = false;
    for (const char* p = result; (p = std::strchr(p, '[')) != nullptr; ++p) {
      const std::string code(p + 1, 2);
      const auto it = codes.find(code);
      const bool right = it != codes.end() && it->second == text.language;
      first += isFirst && right ? 1 : 0;
      found = found || right;
      isFirst = false;
    }
    any += found ? 1 : 0;
  }
  tvo_textcat_close(handle);
  const auto n = static_cast<double>(texts.size());
  state.counters["first_choice"] = first / n;
  state.counters["any_choice"] = any / n;
}
BENCHMARK(BM_ExtTextcat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

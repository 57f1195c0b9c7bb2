// Code-page conversion through the engine (per-thread converters, crash
// guard, Windows-style calls) against the same conversion with a raw iconv
// handle, on a long text (about 64 KB) and on 20-character words.

#include "engine/foundation/strings/code_page.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The text must be representable in its own code page, since Encode throws on a failed conversion,
// and must not be empty, since CorpusFor repeats it until the long text is full. Literals are
// split where a letter such as c or f follows a hex escape: unsplit, \xE4 and the c after it would
// be read as the one escape \xE4c.
const wchar_t* SampleFor(uint32_t codePage) {
  switch (codePage) {
    case 1252:
      return L"Der B\xE4" L"cker \xF6" L"ffnet fr\xFCh; caf\xE9 cr\xE8me \xE0 No\xEB" L"l, se\xF1" L"or. ";
    case 932:
      return L"\x4ECA\x65E5\x306F\x826F\x3044\x5929\x6C17\x3067\x3059\x3002\x56F3\x66F8\x9928\x3067"
             L"\x672C\x3092\x8AAD\x307F\x307E\x3059\x3002" L"ABC 123 ";
    default:
      return L"Text \x442\x435\x43A\x441\x442 \x4E2D\x6587 caf\xE9 \x3A9\x3BC\x3AD\x3B3\x3B1 \x1F600" L" end. ";
  }
}

// Each page other than 932 and 1252 is taken as UTF-8, the same fallback that SampleFor and
// CorpusFor make.
const char* IconvName(uint32_t codePage) {
  return codePage == 932 ? "CP932" : codePage == 1252 ? "CP1252" : "UTF-8";
}

// The byte members hold the wide ones encoded in the code page, index for index, so decoding and
// encoding run over the same text.
struct SCorpus {
  std::wstring longWide;
  std::string longBytes;
  std::vector<std::wstring> wideWords;
  std::vector<std::string> byteWords;
};

std::string Encode(const std::wstring& text, uint32_t codePage) {
  TVO::BaseString<char> bytes;
  if (int result = ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, bytes); result != 0) {
    throw std::runtime_error("sample text does not convert: " + std::to_string(result) + " in code page " +
                             std::to_string(codePage) + ", " + std::to_string(text.size()) + " characters");
  }
  return bytes;
}

// Builds a page's corpus on first use and keeps it for the whole run, so the returned reference
// stays valid. Pages other than 1252 and 932 share the third slot: a second such page would get
// the first one's corpus.
const SCorpus& CorpusFor(uint32_t codePage) {
  static SCorpus corpora[3];
  SCorpus& corpus = corpora[codePage == 1252 ? 0 : codePage == 932 ? 1 : 2];
  if (corpus.longWide.empty()) {
    // Whole samples are appended, so the text ends at or just past 16384 characters: the 1252
    // sample has 50, giving 328 copies and 16400 characters.
    while (corpus.longWide.size() < 16384) {
      corpus.longWide += SampleFor(codePage);
    }
    corpus.longBytes = Encode(corpus.longWide, codePage);
    // Words start at 0, 7, 14 and so on up to 441, so the last ends at 461 and each has its full
    // 20 characters.
    for (size_t at = 0; corpus.wideWords.size() < 64; at += 7) {
      corpus.wideWords.push_back(corpus.longWide.substr(at, 20));
      corpus.byteWords.push_back(Encode(corpus.wideWords.back(), codePage));
    }
  }
  return corpus;
}

class RawIconv {
public:
  RawIconv(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
  ~RawIconv() { iconv_close(m_handle); }
  size_t Convert(const void* in, size_t inBytes, void* out, size_t outBytes) {
    char* src = static_cast<char*>(const_cast<void*>(in));
    char* dst = static_cast<char*>(out);
    size_t left = outBytes;
    // iconv advances src and dst and lowers inBytes and left as it goes; its result is not looked
    // at, so on bad input the returned count covers just what was written before the stop.
    iconv(m_handle, &src, &inBytes, &dst, &left);
    // A null input writes any pending shift sequence and puts the handle back in its initial
    // state, ready for the next text.
    iconv(m_handle, nullptr, nullptr, &dst, &left);
    return outBytes - left;
  }

private:
  iconv_t m_handle;
};

// Runs convert over the long text or, word by word, over the 20-character
// words of the code page given by the benchmark's arguments. Decoding reads
// the bytes of the code page, encoding the wide text.
template <bool kDecode, class Convert>
void RunOverCorpus(benchmark::State& state, Convert convert) {
  const auto codePage = static_cast<uint32_t>(state.range(0));
  const bool words = state.range(1) != 0;
  // Fetched before the timed loop, so building the corpus is not measured.
  const SCorpus& corpus = CorpusFor(codePage);
  size_t i = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // Each callback takes just one string type, so the other branch must be discarded at compile
    // time.
    if constexpr (kDecode) {
      const std::string& in = words ? corpus.byteWords[i++ % corpus.byteWords.size()] : corpus.longBytes;
      convert(codePage, in);
      bytes += static_cast<int64_t>(in.size());
    } else {
      const std::wstring& in = words ? corpus.wideWords[i++ % corpus.wideWords.size()] : corpus.longWide;
      convert(codePage, in);
      // Throughput counts input bytes: with a four-byte wchar_t a word counts 80 here but 20 when
      // decoded from 1252, so rates compare within one direction only.
      bytes += static_cast<int64_t>(in.size() * sizeof(wchar_t));
    }
  }
  state.SetBytesProcessed(bytes);
}

void BM_DecodeEngine(benchmark::State& state) {
  // A character takes at least one byte in these pages, so the byte count bounds the decoded
  // length.
  std::vector<wchar_t> out(CorpusFor(static_cast<uint32_t>(state.range(0))).longBytes.size() + 1);
  RunOverCorpus<true>(state, [&](uint32_t codePage, const std::string& in) {
    benchmark::DoNotOptimize(MultiByteToWideChar(codePage, 0, in.data(), static_cast<int>(in.size()), out.data(),
                                                 static_cast<int>(out.size())));
  });
}

void BM_DecodeConvertTextFormat(benchmark::State& state) {
  TVO::BaseString<wchar_t> out;
  RunOverCorpus<true>(state, [&](uint32_t codePage, const std::string& in) {
    benchmark::DoNotOptimize(ConvertTextFormat(in.data(), static_cast<uint32_t>(in.size()), codePage, out));
  });
}

void BM_DecodeRawIconv(benchmark::State& state) {
  const auto codePage = static_cast<uint32_t>(state.range(0));
  // Opened once outside the loop, so iconv_open is not timed; UCS-4LE matches a four-byte
  // little-endian wchar_t.
  RawIconv converter("UCS-4LE", IconvName(codePage));
  std::vector<wchar_t> out(CorpusFor(codePage).longBytes.size() + 1);
  RunOverCorpus<true>(state, [&](uint32_t, const std::string& in) {
    benchmark::DoNotOptimize(converter.Convert(in.data(), in.size(), out.data(), out.size() * sizeof(wchar_t)));
  });
}

void BM_EncodeEngine(benchmark::State& state) {
  // Four bytes a character is the longest UTF-8 form and also covers the one or two bytes of 1252
  // and 932.
  std::vector<char> out(CorpusFor(static_cast<uint32_t>(state.range(0))).longWide.size() * 4 + 4);
  RunOverCorpus<false>(state, [&](uint32_t codePage, const std::wstring& in) {
    benchmark::DoNotOptimize(WideCharToMultiByte(codePage, 0, in.data(), static_cast<int>(in.size()), out.data(),
                                                 static_cast<int>(out.size()), nullptr, nullptr));
  });
}

void BM_EncodeConvertTextFormat(benchmark::State& state) {
  TVO::BaseString<char> out;
  RunOverCorpus<false>(state, [&](uint32_t codePage, const std::wstring& in) {
    benchmark::DoNotOptimize(ConvertTextFormat(in.data(), static_cast<uint32_t>(in.size()), codePage, out));
  });
}

void BM_EncodeRawIconv(benchmark::State& state) {
  const auto codePage = static_cast<uint32_t>(state.range(0));
  RawIconv converter(IconvName(codePage), "UCS-4LE");
  std::vector<char> out(CorpusFor(codePage).longWide.size() * 4 + 4);
  RunOverCorpus<false>(state, [&](uint32_t, const std::wstring& in) {
    benchmark::DoNotOptimize(converter.Convert(in.data(), in.size() * sizeof(wchar_t), out.data(), out.size()));
  });
}

// Arguments: code page, then 0 for the long text or 1 for 20-character words.
void CodePages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cp", "words"});
  for (int64_t codePage : {int64_t{1252}, int64_t{932}, int64_t{kUtf8CodePage}}) {
    for (int64_t words : {0, 1}) {
      b->Args({codePage, words});
    }
  }
}

}  // namespace

BENCHMARK(BM_DecodeEngine)->Apply(CodePages);
BENCHMARK(BM_DecodeConvertTextFormat)->Apply(CodePages);
BENCHMARK(BM_DecodeRawIconv)->Apply(CodePages);
BENCHMARK(BM_EncodeEngine)->Apply(CodePages);
BENCHMARK(BM_EncodeConvertTextFormat)->Apply(CodePages);
BENCHMARK(BM_EncodeRawIconv)->Apply(CodePages);

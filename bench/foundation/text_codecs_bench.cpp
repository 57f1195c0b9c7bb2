// The engine's Base64 and UTF-8/UTF-16 codecs against raw iconv(3) on the
// same text, and XML escaping of narrow and wide text, on about 1 MB.

#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/foundation/strings/xml_url_escaping.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

const std::string& SampleUtf8() {
  static const std::string text = [] {
    const std::string piece =
        "Caf\xC3\xA9 cr\xC3\xA8me, \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 \xE4\xB8\xAD\xE6\x96\x87 "
        "and plain ASCII words <b>&amp;</b> \"quoted\" \xF0\x9F\x98\x80. ";
    std::string out;
    // Only whole pieces are added, so the text passes 1 MiB slightly and never ends inside a
    // multi-byte character. The piece holds characters of one, two, three and four bytes, which
    // covers each UTF-8 length.
    while (out.size() < (1u << 20)) {
      out += piece;
    }
    return out;
  }();
  return text;
}

const std::vector<UTF16>& SampleUtf16() {
  static const std::vector<UTF16> units = [] {
    const std::string& bytes = SampleUtf8();
    // One unit per input byte is always enough: sequences of one to three bytes give one unit, and
    // a four-byte sequence gives a surrogate pair.
    std::vector<UTF16> out(bytes.size());
    const UTF8* s = reinterpret_cast<const UTF8*>(bytes.data());
    UTF16* t = out.data();
    ConvertUTF8toUTF16(&s, s + bytes.size(), &t, t + out.size(), lenientConversion);
    // The converter moves t past the last unit it wrote, so the distance from the start is the
    // true length.
    out.resize(static_cast<size_t>(t - out.data()));
    return out;
  }();
  return units;
}

size_t Iconv(iconv_t handle, const void* in, size_t inBytes, void* out, size_t outBytes) {
  char* src = static_cast<char*>(const_cast<void*>(in));
  char* dst = static_cast<char*>(out);
  size_t left = outBytes;
  // The call with null buffers puts the handle back in its initial state, so one handle can serve
  // all iterations.
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  // iconv advances the pointers and lowers both counts. These are local copies, so the caller's
  // values stay as they were, and the drop in "left" is the number of bytes written.
  iconv(handle, &src, &inBytes, &dst, &left);
  return outBytes - left;
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string& text = SampleUtf8();
  TVO::BaseString<char> out;
  for (auto _ : state) {
    Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Encode);

void BM_Base64Decode(benchmark::State& state) {
  const std::string& text = SampleUtf8();
  TVO::BaseString<char> encoded;
  Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()), encoded);
  TVO::BaseString<char> out;
  for (auto _ : state) {
    Base64Decode(encoded.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts decoded bytes, not the Base64 text, which is about a third longer (three bytes
  // become four characters). This keeps it comparable with the encoder's rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode);

void BM_Utf8ToUtf16_Engine(benchmark::State& state) {
  const std::string& text = SampleUtf8();
  std::vector<UTF16> out(text.size());
  for (auto _ : state) {
    // The conversion moves both pointers, so they must be set back to the start in each iteration.
    const UTF8* s = reinterpret_cast<const UTF8*>(text.data());
    UTF16* t = out.data();
    ConvertUTF8toUTF16(&s, s + text.size(), &t, t + out.size(), lenientConversion);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_Engine);

void BM_Utf8ToUtf16_Iconv(benchmark::State& state) {
  const std::string& text = SampleUtf8();
  std::vector<UTF16> out(text.size());
  // The target comes first in iconv_open. Naming the byte order keeps iconv from adding a byte
  // order mark, which plain "UTF-16" may do.
  iconv_t handle = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Iconv(handle, text.data(), text.size(), out.data(), out.size() * 2));
  }
  iconv_close(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_Iconv);

void BM_Utf16ToUtf8_Engine(benchmark::State& state) {
  const std::vector<UTF16>& units = SampleUtf16();
  // Three bytes per unit is the worst case: a single unit needs at most three, and a surrogate
  // pair needs four for its two units.
  std::vector<UTF8> out(units.size() * 3);
  for (auto _ : state) {
    const UTF16* s = units.data();
    UTF8* t = out.data();
    ConvertUTF16toUTF8(&s, s + units.size(), &t, t + out.size(), lenientConversion);
    benchmark::DoNotOptimize(t);
  }
  // The rate counts the UTF-8 size, as in the opposite direction, so the two can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SampleUtf8().size()));
}
BENCHMARK(BM_Utf16ToUtf8_Engine);

void BM_Utf16ToUtf8_Iconv(benchmark::State& state) {
  const std::vector<UTF16>& units = SampleUtf16();
  std::vector<UTF8> out(units.size() * 3);
  iconv_t handle = iconv_open("UTF-8", "UTF-16LE");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Iconv(handle, units.data(), units.size() * 2, out.data(), out.size()));
  }
  iconv_close(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SampleUtf8().size()));
}
BENCHMARK(BM_Utf16ToUtf8_Iconv);

void BM_AppendXML_Narrow(benchmark::State& state) {
  const TVO::BaseString<char> text(SampleUtf8());
  for (auto _ : state) {
    // The output starts empty in each pass, so its growth is part of the measured time, unlike the
    // Base64 loops, which reuse theirs.
    TVO::BaseString<char> out;
    AppendXML(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AppendXML_Narrow);

void BM_AppendXML_Wide(benchmark::State& state) {
  TVO::BaseString<wchar_t> text;
  for (unsigned char c : SampleUtf8()) {
    // Each non-ASCII byte becomes its own 0xE9, so the two bytes of one accented letter give two
    // characters. The wide text thus has as many characters as the narrow one has bytes, with the
    // markup characters in the same places.
    text += static_cast<wchar_t>(c < 0x80 ? c : 0xE9);
  }
  for (auto _ : state) {
    TVO::BaseString<wchar_t> out;
    AppendXML(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  // Counted in characters of input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AppendXML_Wide);

}  // namespace

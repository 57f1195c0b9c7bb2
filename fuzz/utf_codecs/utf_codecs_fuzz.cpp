// Feeds the UTF-8, UTF-16 and UTF-32 converters, strict and lenient, and
// checks them against a plain decoder of the well-formed sequences written
// here from Unicode's table: strict conversion stops exactly where the
// input stops being well-formed and writes what comes before; every
// conversionOK result is well-formed and converts back to the input; a
// small target never cuts a character.
//
// The input's first byte sets the target room of a second, cut-short run;
// the rest is read as UTF-8 bytes, as little-endian UTF-16 units and as
// little-endian UTF-32 units (raw, and masked to 21 and to 20.1 bits so that
// surrogates and values just past U+10FFFF come up often).
#include "engine/foundation/strings/unicode_codecs.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The conversion being checked, for the report.
const char* g_context = "";

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "utf_codecs: %s (%s)\n", what, g_context);
    std::abort();
  }
}

using CodePoints = std::vector<uint32_t>;

// Reference decoders: the code points of the longest well-formed prefix
// and where it ends.
struct SDecoded {
  CodePoints points;
  size_t stop = 0;
};

SDecoded Decode(const std::vector<UTF8>& in) {
  SDecoded d;
  size_t i = 0;
  while (i < in.size()) {
    const uint8_t b = in[i];
    size_t n = 0;
    uint32_t c = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (b < 0x80) {
      n = 1;
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
      c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      c = b & 0x0Fu;
      low = b == 0xE0 ? 0xA0 : 0x80;
      high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      c = b & 0x07u;
      low = b == 0xF0 ? 0x90 : 0x80;
      high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      break;
    }
    if (n > in.size() - i) {
      break;
    }
    bool good = true;
    for (size_t k = 1; k < n && good; ++k) {
      const uint8_t t = in[i + k];
      good = t >= (k == 1 ? low : 0x80) && t <= (k == 1 ? high : 0xBF);
      c = (c << 6) | (t & 0x3Fu);
    }
    if (!good) {
      break;
    }
    d.points.push_back(c);
    i += n;
  }
  d.stop = i;
  return d;
}

SDecoded Decode(const std::vector<UTF16>& in) {
  SDecoded d;
  size_t i = 0;
  while (i < in.size()) {
    const uint32_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) {
        break;
      }
      d.points.push_back(0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00u));
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      break;
    } else {
      d.points.push_back(u);
      ++i;
    }
  }
  d.stop = i;
  return d;
}

bool IsScalar(uint32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

SDecoded Decode(const std::vector<UTF32>& in) {
  SDecoded d;
  while (d.stop < in.size() && IsScalar(in[d.stop])) {
    d.points.push_back(in[d.stop++]);
  }
  return d;
}

template <class Unit>
std::vector<Unit> Encode(const CodePoints& points);

template <>
std::vector<UTF8> Encode<UTF8>(const CodePoints& points) {
  std::vector<UTF8> out;
  for (const uint32_t c : points) {
    uint8_t bytes[4];
    out.insert(out.end(), bytes, bytes + EncodeUtf8(c, bytes));
  }
  return out;
}

template <>
std::vector<UTF16> Encode<UTF16>(const CodePoints& points) {
  std::vector<UTF16> out;
  for (const uint32_t c : points) {
    if (c < 0x10000) {
      out.push_back(static_cast<UTF16>(c));
    } else {
      out.push_back(static_cast<UTF16>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<UTF16>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

template <>
std::vector<UTF32> Encode<UTF32>(const CodePoints& points) {
  return points;
}

template <class Unit>
bool WellFormed(const std::vector<Unit>& units) {
  return Decode(units).stop == units.size();
}

template <class Out>
struct SRun {
  ConversionResult result;
  std::vector<Out> out;
  size_t consumed;
};

// The six converters under one signature.
template <class In, class Out>
ConversionResult Convert(const In** s, const In* se, Out** t, Out* te, ConversionFlags f);
template <>
ConversionResult Convert(const UTF8** s, const UTF8* se, UTF16** t, UTF16* te, ConversionFlags f) {
  return ConvertUTF8toUTF16(s, se, t, te, f);
}
template <>
ConversionResult Convert(const UTF8** s, const UTF8* se, UTF32** t, UTF32* te, ConversionFlags /*f*/) {
  return ConvertUTF8toUTF32(s, se, t, te);
}
template <>
ConversionResult Convert(const UTF16** s, const UTF16* se, UTF8** t, UTF8* te, ConversionFlags f) {
  return ConvertUTF16toUTF8(s, se, t, te, f);
}
template <>
ConversionResult Convert(const UTF16** s, const UTF16* se, UTF32** t, UTF32* te, ConversionFlags f) {
  return ConvertUTF16toUTF32(s, se, t, te, f);
}
template <>
ConversionResult Convert(const UTF32** s, const UTF32* se, UTF8** t, UTF8* te, ConversionFlags f) {
  return ConvertUTF32toUTF8(s, se, t, te, f);
}
template <>
ConversionResult Convert(const UTF32** s, const UTF32* se, UTF16** t, UTF16* te, ConversionFlags f) {
  return ConvertUTF32toUTF16(s, se, t, te, f);
}

template <class In, class Out>
SRun<Out> Run(const std::vector<In>& in, size_t room, ConversionFlags flags) {
  // Exactly room units, on the heap, so that ASan sees a write past them.
  std::vector<Out> out(room);
  const In* s = in.data();
  Out* t = out.data();
  const ConversionResult r = Convert(&s, in.data() + in.size(), &t, out.data() + room, flags);
  Check(s >= in.data() && s <= in.data() + in.size(), "source cursor out of range");
  Check(t >= out.data() && t <= out.data() + room, "target cursor out of range");
  out.resize(static_cast<size_t>(t - out.data()));
  return {r, out, static_cast<size_t>(s - in.data())};
}

template <class Out>
size_t Room(size_t units) {
  return units * (sizeof(Out) == 1 ? 4 : sizeof(Out) == 2 ? 2 : 1) + 1;
}

template <class In, class Out>
void CheckPair(const std::vector<In>& in, uint8_t roomByte) {
  const SDecoded ref = Decode(in);
  const bool wellFormed = ref.stop == in.size();
  static char context[64];
  for (const ConversionFlags flags : {strictConversion, lenientConversion}) {
    std::snprintf(context, sizeof context, "UTF-%zu to UTF-%zu, %s", 8 * sizeof(In), 8 * sizeof(Out),
                  flags == strictConversion ? "strict" : "lenient");
    g_context = context;
    const SRun<Out> full = Run<In, Out>(in, Room<Out>(in.size()), flags);
    Check(full.result != targetExhausted, "target exhausted with room to spare");
    if (full.result == conversionOK) {
      Check(full.consumed == in.size(), "conversionOK before the source end");
    }
    // Only UTF-16 and UTF-32 carry lone surrogates, leniently.
    const bool surrogatesCarried = flags == lenientConversion && sizeof(In) > 1 && sizeof(Out) > 1;
    if (!surrogatesCarried) {
      Check(WellFormed(full.out), "ill-formed output");
    }
    // 32 to 16 strict skips values above U+10FFFF (and says so); every
    // other strict run stops where the input stops being well-formed.
    const bool skips = sizeof(In) == 4 && sizeof(Out) == 2;
    if (flags == strictConversion && !skips) {
      Check(full.consumed == ref.stop, "strict run stopped elsewhere than the input's first fault");
      Check(full.out == Encode<Out>(ref.points), "strict output differs from the reference");
      Check((full.result == conversionOK) == wellFormed, "result code disagrees with the input");
    }
    if (flags == strictConversion && skips) {
      CodePoints points;
      size_t stop = 0;
      bool skipped = false;
      for (; stop < in.size(); ++stop) {
        const uint32_t c = static_cast<uint32_t>(in[stop]);
        if (c >= 0xD800 && c <= 0xDFFF) {
          break;
        }
        if (c > 0x10FFFF) {
          skipped = true;
        } else {
          points.push_back(c);
        }
      }
      Check(full.consumed == stop, "strict UTF-32 to UTF-16 stopped elsewhere than on a surrogate");
      Check(full.out == Encode<Out>(points), "strict UTF-32 to UTF-16 output differs from the reference");
      Check((full.result == conversionOK) == (stop == in.size() && !skipped), "strict UTF-32 to UTF-16 result");
    }
    if (wellFormed) {
      Check(full.result == conversionOK && full.out == Encode<Out>(ref.points), "well-formed input not converted");
    }
    if (full.result == conversionOK && !surrogatesCarried) {
      const SRun<In> back = Run<Out, In>(full.out, Room<In>(full.out.size()), strictConversion);
      Check(back.result == conversionOK, "output does not convert back");
      if (flags == strictConversion) {
        Check(back.out == in, "strict conversion does not round-trip");
      }
    }
    if (surrogatesCarried && sizeof(In) == 2 && full.result == conversionOK) {
      // UTF-16 read leniently keeps every unit: it converts back unchanged.
      const SRun<In> back = Run<Out, In>(full.out, Room<In>(full.out.size()), lenientConversion);
      Check(back.result == conversionOK && back.out == in, "lenient UTF-16 does not round-trip");
    }

    // Too little room: a clean cut between characters.
    const size_t room = full.out.empty() ? 0 : roomByte % (full.out.size() + 1);
    const SRun<Out> cut = Run<In, Out>(in, room, flags);
    Check(cut.out.size() <= full.out.size() &&
              std::equal(cut.out.begin(), cut.out.end(), full.out.begin()),
          "cut-short output is not a prefix of the full one");
    if (cut.result == targetExhausted) {
      // Going on from the cursors finishes the job as one run would.
      const std::vector<In> rest(in.begin() + static_cast<std::ptrdiff_t>(cut.consumed), in.end());
      const SRun<Out> more = Run<In, Out>(rest, Room<Out>(rest.size()), flags);
      std::vector<Out> joined = cut.out;
      joined.insert(joined.end(), more.out.begin(), more.out.end());
      Check(joined == full.out && cut.consumed + more.consumed == full.consumed,
            "a full target stopped inside a character");
      // The skips of strict UTF-32 to UTF-16 before the cut are not seen again.
      Check(more.result == full.result || (skips && flags == strictConversion), "resumed run ended otherwise");
    } else {
      Check(cut.result == full.result && cut.out == full.out && cut.consumed == full.consumed,
            "enough room but a different answer");
    }
  }
}

template <class Unit>
std::vector<Unit> Units(const uint8_t* data, size_t size, uint32_t mask) {
  std::vector<Unit> units(size / sizeof(Unit));
  for (size_t i = 0; i < units.size(); ++i) {
    const auto v = static_cast<uint32_t>(GetLeN(data + i * sizeof(Unit), sizeof(Unit)));
    units[i] = static_cast<Unit>(v & mask);
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) {
    return 0;
  }
  const uint8_t roomByte = data[0];
  const uint8_t* body = data + 1;
  const size_t n = size - 1;

  const std::vector<UTF8> bytes(body, body + n);
  CheckPair<UTF8, UTF16>(bytes, roomByte);
  CheckPair<UTF8, UTF32>(bytes, roomByte);

  const std::vector<UTF16> units = Units<UTF16>(body, n, 0xFFFF);
  CheckPair<UTF16, UTF8>(units, roomByte);
  CheckPair<UTF16, UTF32>(units, roomByte);

  for (const uint32_t mask : {0xFFFFFFFFu, 0x1FFFFFu, 0x10FFFFu}) {
    const std::vector<UTF32> values = Units<UTF32>(body, n, mask);
    CheckPair<UTF32, UTF8>(values, roomByte);
    CheckPair<UTF32, UTF16>(values, roomByte);
  }

  // isLegalUTF8Sequence agrees with the reference at every position.
  for (size_t i = 0; i < n; ++i) {
    const std::vector<UTF8> rest(body + i, body + std::min(n, i + 4));
    const SDecoded ref = Decode(rest);
    const bool legal = isLegalUTF8Sequence(body + i, body + n);
    Check(legal == (ref.stop > 0), "isLegalUTF8Sequence disagrees with the reference");
  }
  return 0;
}

/*
 * Works out, for the GB and Big5 sets, which Unicode character each class is drawn as and which
 * two-byte code it carries. Fixed classes go through iconv; the additional classes are ranked, GB
 * by word frequency over opencc's conversions and Big5 by how many fonts have the glyph. The calls
 * have an order: SetChineseSources first, then the ClassCharacters call of the set, then its
 * TrainCode lookups, which read the tables that call left behind. Those tables and the sources are
 * plain globals without a lock, so one thread should do all of this.
 */
#include "tools/cjk_train/chinese_set.h"

#include "ocr/hanzirec/hanzirec.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/cjk_train/code_page.h"
#include "tools/cjk_train/opencc_run.h"
#include "tools/common/args.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace cjk_train {

namespace {

SChineseSources g_sources;
// Codes of the additional classes, indexed by class minus additionalStart. Empty until the set's
// ClassCharacters call succeeds; a 0 entry is a slot no character was left for.
std::vector<uint16_t> g_gbAdditional, g_big5Additional;

// The fixed classes of a set through iconv; the additional ones left 0.
bool FixedCharacters(hanzirec::ESet set, const char* codePage, std::vector<char32_t>* out, std::string* error) {
  CCodePageDecoder decoder;
  if (!decoder.Open(codePage, error)) return false;
  const hanzirec::SLayout& l = hanzirec::Layout(set);
  // Sized to the whole layout up front, so a class skipped below reads as 0 and the callers can
  // write the additional slots by index.
  out->assign(static_cast<size_t>(l.classEnd), 0);
  for (int32_t c = 0; c < l.classEnd; ++c) {
    const uint16_t code = hanzirec::FixedClassCode(set, c);
    if (code == 0) continue;
    char32_t u = 0;
    if (code < 0x80) u = code;
    else if (!decoder.Decode(code, &u)) u = 0;  // a code the converter lacks: no glyph, no templates
    (*out)[c] = u;
  }
  return true;
}

void SplitFace(const std::string& argument, std::string* path, int32_t* face) {
  const size_t colon = argument.rfind(':');
  *path = argument;
  *face = 0;
  if (colon == std::string::npos) return;
  const std::string tail = argument.substr(colon + 1);
  // A tail that is empty, not all digits or longer than nine digits leaves the whole argument as
  // the path with face 0, and std::stoi below cannot overflow.
  if (tail.empty() || tail.size() > 9 || tail.find_first_not_of("0123456789") != std::string::npos) return;
  *face = std::stoi(tail);
  *path = argument.substr(0, colon);
}

}  // namespace

bool DecodeUtf8(std::string_view text, std::u32string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // The high bits of the lead byte give the length, and 0 rejects a stray continuation byte. E4
    // B8 80 is three bytes: 4, then 4 << 6 | 0x38 = 0x138, then 0x138 << 6 | 0 = U+4E00.
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
      const uint8_t t = static_cast<uint8_t>(text[i + k]);
      if ((t >> 6) != 2) return false;
      c = (c << 6) | (t & 0x3F);
    }
    out->push_back(c);
    i += static_cast<size_t>(n);
  }
  return true;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::vector<std::pair<std::u32string, int64_t>> JiebaWords(std::string_view text) {
  std::vector<std::pair<std::u32string, int64_t>> words;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // Moved on before the checks, so every continue below still goes forward to the next line.
    at = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0) continue;
    const size_t next = line.find(' ', space + 1);
    const std::string_view number = line.substr(space + 1, next == std::string_view::npos ? line.npos : next - space - 1);
    // Twelve digits at most keeps std::stoll in range, so a damaged line is skipped instead of
    // throwing.
    if (number.empty() || number.size() > 12 || number.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::u32string word;
    if (!DecodeUtf8(line.substr(0, space), &word)) continue;
    words.push_back({word, std::stoll(std::string(number))});
  }
  return words;
}

// Only stores the sources. Additional classes already chosen stay as they are until the next
// ClassCharacters call.
void SetChineseSources(const SChineseSources& sources) { g_sources = sources; }

std::vector<std::pair<uint16_t, char32_t>> RankTraditionalForms(
    const std::vector<std::pair<std::u32string, int64_t>>& words, const std::vector<uint16_t>& simplifiedCodes,
    const std::u32string& simplified, const std::u32string& traditional, size_t count) {
  // A character counts once for each place it takes in a word: a doubled character in a word of
  // frequency 10 gains 20.
  std::unordered_map<char32_t, int64_t> frequency;
  for (const auto& [word, f] : words)
    for (const char32_t c : word) frequency[c] += f;
  struct SForm {
    int64_t frequency;
    uint16_t code;
    char32_t traditional;
  };
  std::vector<SForm> forms;
  // The three lists run in parallel and the shortest one ends the loop. A character found in no
  // word gets frequency 0 and stays a candidate, behind the used ones.
  for (size_t i = 0; i < simplified.size() && i < traditional.size() && i < simplifiedCodes.size(); ++i)
    if (traditional[i] != simplified[i]) forms.push_back({frequency[simplified[i]], simplifiedCodes[i], traditional[i]});
  std::stable_sort(forms.begin(), forms.end(), [](const SForm& a, const SForm& b) {
    return a.frequency != b.frequency ? a.frequency > b.frequency : hanzirec::B(a.code) < hanzirec::B(b.code);
  });
  std::vector<std::pair<uint16_t, char32_t>> out;
  for (size_t i = 0; i < forms.size() && out.size() < count; ++i) out.push_back({forms[i].code, forms[i].traditional});
  return out;
}

bool GbClassCharacters(std::vector<char32_t>* out, std::string* error) {
  using hanzirec::ESet;
  if (!FixedCharacters(ESet::kGb, "GB2312", out, error)) return false;
  const hanzirec::SLayout& l = hanzirec::kGbLayout;
  // The hanzi one a line through opencc; a line that does not come back as
  // one character keeps its simplified form (no class).
  std::u32string simplified;
  std::vector<uint16_t> codes;
  std::string text;
  // One line for each hanzi class, so the line number in opencc's output is the class number
  // again.
  for (int32_t c = 0; c < l.additionalStart; ++c) {
    simplified.push_back((*out)[c]);
    codes.push_back(hanzirec::FixedClassCode(ESet::kGb, c));
    text += EncodeUtf8(std::u32string(1, (*out)[c])) + "\n";
  }
  std::string converted;
  if (!SimplifiedToTraditional(text, &converted, error)) return false;
  std::u32string traditional;
  // Short output ends the loop early; the ranking then sees only the forms that came back. Falling
  // back to the simplified character makes the pair equal, which the ranking drops.
  for (size_t at = 0, line = 0; at < converted.size() && line < simplified.size(); ++line) {
    size_t end = converted.find('\n', at);
    if (end == std::string::npos) end = converted.size();
    std::u32string form;
    traditional.push_back(DecodeUtf8(std::string_view(converted).substr(at, end - at), &form) && form.size() == 1
                              ? form[0]
                              : simplified[line]);
    at = end + 1;
  }
  std::string dict;
  if (!ToolArgs::ReadInput(g_sources.jiebaDict, dict, *error)) return false;
  const auto ranked = RankTraditionalForms(JiebaWords(dict), codes, simplified, traditional,
                                           static_cast<size_t>(l.fullStart - l.additionalStart));
  // The ranking was capped at this same size, so the writes below stay inside the additional
  // classes, and slots left over keep 0 in both tables.
  g_gbAdditional.assign(static_cast<size_t>(l.fullStart - l.additionalStart), 0);
  for (size_t i = 0; i < ranked.size(); ++i) {
    // The two halves of the pair part here: for 国 the slot keeps the code of 国, while the
    // character to draw is 國.
    g_gbAdditional[i] = ranked[i].first;
    (*out)[static_cast<size_t>(l.additionalStart) + i] = ranked[i].second;
  }
  return true;
}

bool Big5ClassCharacters(std::vector<char32_t>* out, std::string* error) {
  using hanzirec::ESet;
  if (!FixedCharacters(ESet::kBig5, "BIG5-HKSCS", out, error)) return false;
  const hanzirec::SLayout& l = hanzirec::kBig5Layout;
  CCodePageDecoder decoder;
  if (!decoder.Open("BIG5-HKSCS", error)) return false;
  std::vector<std::unique_ptr<linerender::CLineRenderer>> faces;
  for (const std::string& argument : g_sources.fonts) {
    std::string path;
    int32_t face = 0;
    SplitFace(argument, &path, &face);
    auto renderer = std::make_unique<linerender::CLineRenderer>();
    // One face that does not open fails the whole call, since the ranking counts glyphs over all
    // the training faces.
    if (!renderer->Open(path, face, error)) return false;
    faces.push_back(std::move(renderer));
  }
  // The supplementary characters (lead byte 0x89 on, outside the standard
  // hanzi and symbols) that the converter reads as one ideograph, those in
  // the most training faces first, then in code order.
  struct SCandidate {
    int32_t faces;
    uint16_t code;
    char32_t u;
  };
  std::vector<SCandidate> candidates;
  for (uint32_t lead = 0x89; lead <= 0xFE; ++lead)
    for (uint32_t second = 0x40; second <= 0xFE; ++second) {
      // Big5 second bytes lie in 0x40 to 0x7E and 0xA1 to 0xFE; the gap between them holds no
      // codes.
      if (second > 0x7E && second < 0xA1) continue;
      // The lead byte goes in the low half: lead 0x89 with second byte 0x40 is 0x4089.
      const uint16_t code = static_cast<uint16_t>(second << 8 | lead);
      if (!hanzirec::AdditionalCodeAllowed(ESet::kBig5, code)) continue;
      char32_t u = 0;
      // The CJK blocks begin at U+2E80, so Latin letters and general punctuation fall out here.
      if (!decoder.Decode(code, &u) || u < 0x2E80) continue;
      int32_t n = 0;
      for (const auto& face : faces) n += face->HasGlyph(u) ? 1 : 0;
      candidates.push_back({n, code, u});
    }
  // Compares only the face count and leans on the stable sort to keep the lead-then-second order
  // of the loops for ties. An unstable sort could change which classes are chosen from run to run
  // of the library.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SCandidate& a, const SCandidate& b) { return a.faces > b.faces; });
  g_big5Additional.assign(static_cast<size_t>(l.fullStart - l.additionalStart), 0);
  for (size_t i = 0; i < candidates.size() && i < g_big5Additional.size(); ++i) {
    g_big5Additional[i] = candidates[i].code;
    (*out)[static_cast<size_t>(l.additionalStart) + i] = candidates[i].u;
  }
  return true;
}

uint16_t GbTrainCode(int32_t cls) {
  const hanzirec::SLayout& l = hanzirec::kGbLayout;
  // Before GbClassCharacters has succeeded the table is empty, and an additional class answers 0
  // instead of reading past the end.
  if (cls >= l.additionalStart && cls < l.fullStart)
    return static_cast<size_t>(cls - l.additionalStart) < g_gbAdditional.size() ? g_gbAdditional[cls - l.additionalStart] : 0;
  return hanzirec::FixedClassCode(hanzirec::ESet::kGb, cls);
}

uint16_t Big5TrainCode(int32_t cls) {
  const hanzirec::SLayout& l = hanzirec::kBig5Layout;
  // Big5 has a table of its own, so choosing the classes of one set leaves the other's codes
  // alone.
  if (cls >= l.additionalStart && cls < l.fullStart)
    return static_cast<size_t>(cls - l.additionalStart) < g_big5Additional.size() ? g_big5Additional[cls - l.additionalStart] : 0;
  return hanzirec::FixedClassCode(hanzirec::ESet::kBig5, cls);
}

}  // namespace cjk_train

/*
 * Keeps a glossary identifier as one UTF-8 text and finds its parts by searching for separators
 * whenever they are asked for; nothing is split or checked when the text is stored. Constructors
 * and assignments go through the Set overloads, where missing text becomes the bad-URI marker.
 * Wide text is converted on the way in and out. The automatic identifiers are built from a check
 * value of some bytes, from two numbers or from the authentication parts of two other URIs, and
 * the list operations compare whole texts.
 */
#include "engine/foundation/uri/uri.h"

#include "engine/foundation/checksums/crc.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/utils/byte_text_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kSeparator = '!';

void DecodeUtf8(const TVO::BaseString<char>& text, TVO::BaseString<wchar_t>& out) {
  // Clearing first means that an empty text gives an empty result and not the previous contents.
  out.clear();
  if (!text.empty()) {
    ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, out);
  }
}

}  // namespace

URI::URI() : m_text(kBadURI) {}
URI::URI(const char* text) { Set(text); }
URI::URI(const TVO::BaseString<char>& text) { Set(text); }
URI::URI(const TVO::BaseString<wchar_t>& text) { Set(text); }
URI::URI(const char* ns, const char* id, const char* auth) { Set(ns, id, auth); }
URI::URI(const BString& ns, const BString& id, const BString& auth) { Set(ns, id, auth); }

URI& URI::operator=(const char* text) {
  Set(text);
  return *this;
}
URI& URI::operator=(const TVO::BaseString<char>& text) {
  Set(text);
  return *this;
}
URI& URI::operator=(const TVO::BaseString<wchar_t>& text) {
  Set(text);
  return *this;
}

bool URI::Set(const char* text) {
  m_text = (text == nullptr || *text == 0) ? kBadURI : text;
  return true;
}

bool URI::Set(const TVO::BaseString<char>& text) {
  if (text.empty()) {
    m_text = kBadURI;
  } else {
    m_text.assign(text.data(), text.size());
  }
  return true;
}

bool URI::Set(const TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<char> utf8;
  if (!text.empty()) {
    ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, utf8);
  }
  // An empty UTF-8 text, whether from empty input or from a conversion that yields nothing, turns
  // into the bad-URI marker here.
  return Set(utf8);
}

bool URI::Set(const char* ns, const char* id, const char* auth) {
  // Three empty parts give "!!", not the marker. A separator inside ns or id shifts the later
  // split: "a!b", "c", "d" is read back as "a", "b", "c!d".
  m_text = ns;
  m_text += kSeparator;
  m_text += id;
  m_text += kSeparator;
  m_text += auth;
  return true;
}

bool URI::Set(const BString& ns, const BString& id, const BString& auth) {
  return Set(ns.c_str(), id.c_str(), auth.c_str());
}

bool URI::Set(const URI& other) {
  m_text = other.m_text;
  return true;
}

URI::operator TVO::BaseString<wchar_t>() const {
  TVO::BaseString<wchar_t> wide;
  DecodeUtf8(m_text, wide);
  return wide;
}

bool URI::Get(BString& text) const {
  text = m_text;
  return true;
}

bool URI::Get(TVO::BaseString<wchar_t>& text) const {
  DecodeUtf8(m_text, text);
  return true;
}

bool URI::GetNamespace(BString& ns) const {
  const size_t first = m_text.find(kSeparator);
  if (first == BString::npos) {
    return false;
  }
  ns = m_text.substr(0, first);
  return true;
}

bool URI::GetIdentifier(BString& id) const {
  const size_t first = m_text.find(kSeparator);
  const size_t second = first == BString::npos ? first : m_text.find(kSeparator, first + 1);
  if (second == BString::npos) {
    return false;
  }
  // In "a!b!c!d" the separators found are at 1 and 3, so this takes 3 - 1 - 1 = 1 character from
  // position 2: "b".
  id = m_text.substr(first + 1, second - first - 1);
  return true;
}

bool URI::GetAuthentication(BString& auth) const {
  const size_t first = m_text.find(kSeparator);
  const size_t second = first == BString::npos ? first : m_text.find(kSeparator, first + 1);
  if (second == BString::npos) {
    return false;
  }
  // Takes the rest, further separators included. In "TVO!W2U!" the second separator is at 7 and
  // the length is 8, so the part is empty but still counts as found.
  auth = m_text.substr(second + 1);
  return true;
}

bool URI::GetAuthentication(TVO::BaseString<wchar_t>& auth) const {
  BString part;
  const bool found = GetAuthentication(part);
  // When the part was not found it is still empty, and decoding it clears the caller's text.
  DecodeUtf8(part, auth);
  return found;
}

bool URI::Get(BString& ns, BString& id, BString& auth) const {
  // A failure can leave earlier arguments filled: "a!b" sets ns to "a" and then returns false.
  return GetNamespace(ns) && GetIdentifier(id) && GetAuthentication(auth);
}

uint32_t URI::GetShortID() const {
  return Crc32(0, reinterpret_cast<const unsigned char*>(m_text.data()), m_text.size());
}

bool URI::operator==(const char* text) const { return m_text == BString(text); }

// A text shorter than the prefix compares as unequal, so "TVOAut" is no match. No separator is
// required after the prefix.
bool URI::IsAutoGloss() const { return m_text.compare(0, strlen(kURIAutoGlossPrefix), kURIAutoGlossPrefix) == 0; }

bool URI::IsHelpGloss() const {
  return m_text == kURIHelpStatic || m_text == kURIHelpStaticU3 || IsCampaignHelpGloss();
}

bool URI::IsCampaignHelpGloss() const { return m_text == kURIHelpCampaign || m_text == kURIHelpCampaignU3; }

void URI::CreateAutoURI(const unsigned char* data, int length, TVO::BaseString<char>& text) {
  unsigned char check[6];
  // A negative length counts as 0; cast directly, it would become a huge size.
  Crc48(0, data, static_cast<size_t>(std::max(length, 0)), check);
  // "!!" and the 48 bits as ten letters of five bits, the last filled up
  // with zero bits.
  char letters[2 + 10 + 1];
  if (buf2ascii(letters, sizeof letters, check, 48, 5, nullptr, 2) == nullptr) {
    text.clear();
    return;
  }
  letters[0] = kSeparator;
  letters[1] = kSeparator;
  text = letters;
}

void URI::CreateAutoURI(const unsigned char* data, int length) {
  TVO::BaseString<char> text;
  CreateAutoURI(data, length, text);
  // If the encoding failed, the text is empty and this URI becomes the bad-URI marker.
  Set(text);
}

void URI::CreateAutoGlossURI(int first, int second, TVO::BaseString<char>& text) {
  char buffer[64];
  // The longest result is 7 + 1 + 11 + 1 + 11 = 31 characters, so 64 bytes cannot overflow.
  snprintf(buffer, sizeof buffer, "%s%s%d%s%d", kURIAutoGlossPrefix, "!", first, "!", second);
  text = buffer;
}

void URI::CreateAutoGlossURI(const TVO::BaseString<char>& a, const TVO::BaseString<char>& b,
                             TVO::BaseString<char>& text) {
  BString authA;
  BString authB;
  // The result is ignored on purpose of the format: without a second separator the part stays
  // empty, and the text then has nothing in its place. Both parts are copied out before text is
  // written, so text may be the same object as a or b.
  URI(a).GetAuthentication(authA);
  URI(b).GetAuthentication(authB);
  text = kURIAutoGlossPrefix;
  text += kSeparator;
  text += authA;
  text += kSeparator;
  text += authB;
}

int URI_Str2CP(const wchar_t* /*text*/) { return 1252; }

int URIList::FindIndex(const URI& uri) const {
  int index = 0;
  for (const URI& item : *this) {
    if (item == uri) {
      return index;
    }
    ++index;
  }
  return -1;
}

// Returns end() when there is no match, so compare the result before using it.
URIList::iterator URIList::FindFirst(const URI& uri) { return std::find(begin(), end(), uri); }

URIList::const_iterator URIList::FindFirst(const URI& uri) const { return std::find(begin(), end(), uri); }

void URIList::IntersectWith(const URIList& other) {
  remove_if([&other](const URI& item) { return other.FindIndex(item) < 0; });
}

void URIList::UniteWith(const URIList& other) {
  for (const URI& item : other) {
    // Searches the list as it grows, so a URI that `other` holds twice is added once. Duplicates
    // already in this list stay.
    if (FindIndex(item) < 0) {
      push_back(item);
    }
  }
}

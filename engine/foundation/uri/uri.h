#pragma once
// Glossary identifiers. A URI is one UTF-8 text of three parts joined by
// "!": namespace, identifier and authentication (which may hold further
// "!"). URIs compare as bytes: case matters and nothing is normalised.
// A URI made from nothing holds the bad-URI marker; any other text is kept
// as given, three parts or not.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/string_classes.h"

#include <cstdint>
#include <list>

inline constexpr char kBadURI[] = "!Bad_URI!";
inline constexpr char kURIHelpStatic[] = "TVO!HELP!STATIC";
inline constexpr char kURIHelpStaticU3[] = "TVO!HELP_U3!STATIC";
inline constexpr char kURIHelpCampaign[] = "TVO!HELP!CAMPAIGN";
inline constexpr char kURIHelpCampaignU3[] = "TVO!HELP_U3!CAMPAIGN";
inline constexpr char kURIAnalytics[] = "TVO!Analytics!";
inline constexpr char kURIMessages[] = "TVO!Messages!";
inline constexpr char kURIConvert[] = "TVO!Convert!";
inline constexpr char kURICorrections[] = "TVO!Corrections!";
inline constexpr char kURIW2U[] = "TVO!W2U!";
inline constexpr char kURIAll[] = "TVO!ALL!";
inline constexpr char kURIFullText[] = "TVO!FullText!";
inline constexpr char kURIInternal[] = "TVO!Internal!";
inline constexpr char kURIPreview[] = "TVO!Preview!";
inline constexpr char kURIRelatedTerms[] = "TVO!Site!MobyRelTerms";
inline constexpr char kURISynonyms[] = "TVO!Site!WordNetSyn";
// Prefix of the automatic glossaries that join two glossaries.
inline constexpr char kURIAutoGlossPrefix[] = "TVOAuto";

class URI {
public:
  URI();
  URI(const char* text);
  URI(const TVO::BaseString<char>& text);
  URI(const TVO::BaseString<wchar_t>& text);
  // ns + "!" + id + "!" + auth; the parts are not checked.
  URI(const char* ns, const char* id, const char* auth);
  URI(const BString& ns, const BString& id, const BString& auth);
  URI(const URI&) = default;
  URI(URI&&) = default;

  URI& operator=(const char* text);
  URI& operator=(const TVO::BaseString<char>& text);
  URI& operator=(const TVO::BaseString<wchar_t>& text);
  URI& operator=(const URI&) = default;
  URI& operator=(URI&&) = default;

  bool Set(const char* text);
  bool Set(const TVO::BaseString<char>& text);
  bool Set(const TVO::BaseString<wchar_t>& text);
  bool Set(const char* ns, const char* id, const char* auth);
  bool Set(const BString& ns, const BString& id, const BString& auth);
  bool Set(const URI& other);

  operator const char*() const { return m_text.c_str(); }
  operator TVO::BaseString<wchar_t>() const;
  bool Get(BString& text) const;
  bool Get(TVO::BaseString<wchar_t>& text) const;

  // Each getter fails when the text lacks the "!" that bounds its part;
  // the argument is then left as it was.
  bool GetNamespace(BString& ns) const;
  bool GetIdentifier(BString& id) const;
  bool GetAuthentication(BString& auth) const;
  // Same truth value; the argument always receives the part or an empty text.
  bool GetAuthentication(TVO::BaseString<wchar_t>& auth) const;
  // The three getters in order, stopping at the first that fails.
  bool Get(BString& ns, BString& id, BString& auth) const;

  // CRC-32 of the text's bytes.
  uint32_t GetShortID() const;

  bool operator==(const char* text) const;
  bool operator==(const BString& text) const { return m_text == text; }
  bool operator==(const URI& other) const { return m_text == other.m_text; }
  bool operator!=(const char* text) const { return !(*this == text); }
  bool operator!=(const BString& text) const { return !(*this == text); }
  bool operator!=(const URI& other) const { return !(*this == other); }
  bool operator<(const URI& other) const { return m_text < other.m_text; }
  bool operator>(const URI& other) const { return m_text > other.m_text; }

  bool IsBad() const { return m_text == kBadURI; }
  bool IsAutoGloss() const;
  bool IsAnalytics() const { return m_text == kURIAnalytics; }
  bool IsMessage() const { return m_text == kURIMessages; }
  bool IsConvert() const { return m_text == kURIConvert; }
  bool IsCorrections() const { return m_text == kURICorrections; }
  bool IsHelpGloss() const;
  bool IsCampaignHelpGloss() const;

  static const char* GetURIHelpStatic(bool u3) { return u3 ? kURIHelpStaticU3 : kURIHelpStatic; }
  static const char* GetURIHelpCampaign(bool u3) { return u3 ? kURIHelpCampaignU3 : kURIHelpCampaign; }

  // "!!" and ten letters that encode the 48-bit check value of the bytes,
  // for a glossary that has no URI of its own.
  static void CreateAutoURI(const unsigned char* data, int length, TVO::BaseString<char>& text);
  void CreateAutoURI(const unsigned char* data, int length);
  // "TVOAuto!<first>!<second>" with the numbers in decimal.
  static void CreateAutoGlossURI(int first, int second, TVO::BaseString<char>& text);
  // "TVOAuto!" + authentication of a + "!" + authentication of b.
  static void CreateAutoGlossURI(const TVO::BaseString<char>& a, const TVO::BaseString<char>& b,
                                 TVO::BaseString<char>& text);

private:
  BString m_text;
};

// The code page to assume when decoding a text: 1252 for every text.
int URI_Str2CP(const wchar_t* text);

// An ordered list of URIs; duplicates are allowed.
class URIList : public std::list<URI> {
public:
  // Position of the first equal URI, or -1.
  int FindIndex(const URI& uri) const;
  iterator FindFirst(const URI& uri);
  const_iterator FindFirst(const URI& uri) const;
  // Keeps only the URIs that `other` holds, in their order, duplicates too.
  void IntersectWith(const URIList& other);
  // Appends, in the order of `other`, each URI this list does not yet hold.
  void UniteWith(const URIList& other);
};

#pragma once
// The codes and special glossary URIs of translation requests.

#include "engine/foundation/strings/base_string.h"
// Included first, so that the foundation's kBadURI is declared before any
// use of this namespace, whose kBadURI restates it.
#include "engine/foundation/uri/uri.h"

namespace TranslationCodes {
// "No context found in the request."
inline constexpr int kNoClickContext = static_cast<int>(0xC0BB0063u);
// "Free client using non allowed country -- %ls."
inline constexpr int kFreeClientCountry = static_cast<int>(0xC0BB0092u);
// "The translation request is missing the glossary list."
inline constexpr int kMissingGlossaryList = static_cast<int>(0xC0B600B8u);
// "Auto Glossary translation requested uri-%ls, uri2-%ls."
inline constexpr int kAutoGlossaryRequested = 0x40BB0091;
// "Character set of the current glossary does not match text. (URI: %ls)"
inline constexpr int kCharsetMismatch = static_cast<int>(0x80BB003Du);
// "No results from glossary "%ls" (uri: %ls)."
inline constexpr int kNoResults = 0x40BB0061;
// The glossary is not installed.
inline constexpr int kGlossaryNotInstalled = static_cast<int>(0xC0BB0023u);
// "Invalid client request."
inline constexpr int kInvalidTranslationRequest = static_cast<int>(0xC0B60095u);

inline constexpr char kInternalURI[] = "TVO!Internal!";
inline constexpr char kFullTextURI[] = "TVO!FullText!";
inline constexpr char kCorrectionsURI[] = "TVO!Corrections!";
inline constexpr char kBadURI[] = "!Bad_URI!";
inline constexpr wchar_t kCampaignPhrase[] = L"Marketing Campaign";
}  // namespace TranslationCodes

// Empty or the bad-URI marker.
bool IsBadTranslationURI(const TVO::BaseString<char>& uri);

class CCompositeStringAdapter;
// The click in the base text of a line; a click past the line's end stays
// past the base text's end, a negative one stays as it is.
int BaseClickIndex(const CCompositeStringAdapter& adapter, int click, const TVO::BaseString<wchar_t>& base);

#pragma once
// The glossaries a correction request asks, in the order it asks them: the
// request's glossaries that are installed, those that have not answered the
// lookup first and each group by relevancy from highest to lowest, the own
// English glossaries pruned to the one the user ranks highest (kept in its
// place) and the largest (asked last). The walk asks each glossary in turn
// for corrections of the clicked word into one shared result and stops
// when the request was stopped.
//
// Entries copy the attributes they need and hold no reference to the
// installed glossary: each step attaches by URI, so a glossary removed
// meanwhile answers the attach's code and the walk goes on.

#include "engine/foundation/strings/base_string.h"
#include "engine/linguistics/corrections/engine/corrections_trace.h"

#include <cstdint>
#include <list>
#include <ostream>
#include <vector>

class BXMLResult;
class IBSTransContext;
class IContentMap;
class CSearchLinguisticServices;

// One glossary as the request names it.
struct SCorrectionRequestGlossary {
  TVO::BaseString<char> uri;
  int32_t relevancy = -1;
  int32_t userOrder = -1;
  bool resultReceived = false;
};

// The content server's per-glossary correction step: attaches a search to
// the installed glossary and adds its corrections of the clicked word to
// the result; 0, or the code of the attach or of the corrections.
class ICorrectionsReplier {
public:
  virtual ~ICorrectionsReplier() = default;
  virtual int GetCorrections(const TVO::BaseString<char>& uri, const TVO::BaseString<wchar_t>& text, int click,
                             bool includeAll, BXMLResult& result, int relevancy) = 0;
};

// The step over a map of installed glossaries: under the map's shared
// lock, a search attached by URI, its corrections with the least number of
// terms a glossary must have. services, when given, are the searches'
// linguistic services instead of the installed ones (not owned).
class CMapCorrectionsReplier : public ICorrectionsReplier {
public:
  CMapCorrectionsReplier(IContentMap& map, IBSTransContext* context, int minimumTerms,
                         CSearchLinguisticServices* services = nullptr)
      : m_map(map), m_context(context), m_minimumTerms(minimumTerms), m_services(services) {}
  int GetCorrections(const TVO::BaseString<char>& uri, const TVO::BaseString<wchar_t>& text, int click,
                     bool includeAll, BXMLResult& result, int relevancy) override;

private:
  IContentMap& m_map;
  IBSTransContext* m_context;
  int m_minimumTerms;
  CSearchLinguisticServices* m_services;
};

class GlossaryForCorrections {
public:
  // Stores the request's values (a negative relevancy as 0) and copies the
  // installed glossary's term count, source language, title and ownership;
  // Installed() is false when the map has no such glossary (the map logs it).
  GlossaryForCorrections(const SCorrectionRequestGlossary& request, IContentMap& map);

  bool Installed() const { return m_installed; }
  bool IsSourceEnglish() const { return m_sourceLanguage == 0; }
  bool IsTalveroEnglish() const { return m_ownGlossary && IsSourceEnglish(); }
  // "TITLE: Result? = 0, Relevancy = 90; User order = -1; ..."
  void Dump(std::wostream& out) const;

  TVO::BaseString<char> m_uri;
  int32_t m_relevancy;
  int32_t m_userOrder;
  uint32_t m_numberOfEntries = 0;
  int32_t m_sourceLanguage = -1;
  bool m_ownGlossary = false;
  int32_t m_resultReceived;
  TVO::BaseString<wchar_t> m_title;

private:
  bool m_installed = false;
};

// The ordering key: a < b when a answered the lookup and b did not, or both
// alike and a's relevancy is lower; the list is walked from the greatest.
struct GlossaryForCorrectionsIndex {
  int32_t resultReceived;
  int32_t relevancy;

  bool operator<(const GlossaryForCorrectionsIndex& other) const {
    return resultReceived != other.resultReceived ? resultReceived > other.resultReceived
                                                  : relevancy < other.relevancy;
  }
};

class CorrectionsGlossariesList {
public:
  // The request's glossaries that the map has installed, in request order.
  CorrectionsGlossariesList(const std::vector<SCorrectionRequestGlossary>& request, ICorrectionsReplier& replier,
                            IContentMap& map, ICorrectionsTrace* trace = nullptr);
  virtual ~CorrectionsGlossariesList() = default;

  // Greatest key first; entries of equal keys keep the request's order, so
  // that replies are reproducible.
  void SortByRelevancy();
  void ApplySpecialTalveroEnglishLogic();
  // The list under 0x80BA0013 when that code is written anywhere.
  void Dump() const;
  // Asks each glossary in turn; the code of the last one asked, 0 for an
  // empty list. A stopped request (a client-request code, or the search's
  // own stop code) ends the walk with that code.
  int GetCorrections(const TVO::BaseString<wchar_t>& text, int click, bool includeAll, BXMLResult& result) const;

  const std::list<GlossaryForCorrections>& Entries() const { return m_entries; }

  static bool IsStopCode(int code);

private:
  std::list<GlossaryForCorrections> m_entries;
  ICorrectionsReplier& m_replier;
  ICorrectionsTrace* m_trace;
};

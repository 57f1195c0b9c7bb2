#pragma once
// The words-to-glossary index: an ordinary compiled glossary ("w2u.tvd" in
// the glossaries folder, installed under "TVO!W2U!") whose terms are the
// words of every installed glossary and whose definitions are the
// glossaries' URIs. CGlossaryIndependentLookup builds it, tells whether it
// is fresh, and answers which installed glossaries hold the clicked word of
// a text, filtered and ordered for one client.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/fetchers/definition_fetchers.h"
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/glossary/w2u/content_map.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

// The engine's list of language indices (as the foundation declares it).
using IntList = std::list<int>;

class BXMLResult;
class CCommonLookupBuilder;
class CTVDFileInterpreter;
class IBSTransContext;

namespace W2UCodes {
inline constexpr int32_t kInitializing = static_cast<int32_t>(0x40BB0055u);
inline constexpr int32_t kStartBuild = static_cast<int32_t>(0xC0BB0050u);
inline constexpr int32_t kFinishedBuild = static_cast<int32_t>(0xC0BB0051u);
inline constexpr int32_t kLockFailed = static_cast<int32_t>(0xC0BB0034u);
inline constexpr int32_t kEntriesToIndex = static_cast<int32_t>(0x80BB005Fu);
inline constexpr int32_t kIndexingGlossary = static_cast<int32_t>(0x80BB0060u);
inline constexpr int32_t kSorting = static_cast<int32_t>(0xC0BB0072u);
inline constexpr int32_t kInvalidated = static_cast<int32_t>(0x80BB001Au);
inline constexpr int32_t kRenameFailedText = static_cast<int32_t>(0xC0BB001Bu);
inline constexpr int32_t kRenameFailed = static_cast<int32_t>(0xC0BB001Cu);
inline constexpr int32_t kUpdated = static_cast<int32_t>(0xC0BB0079u);
inline constexpr int32_t kNotUpdated = static_cast<int32_t>(0x80BB007Au);
inline constexpr int32_t kAborted = static_cast<int32_t>(0xC0BB004Du);
inline constexpr int32_t kEmptyText = static_cast<int32_t>(0xC0BB0085u);
inline constexpr int32_t kNotInstalled = static_cast<int32_t>(0xC0BB0023u);
}  // namespace W2UCodes

namespace W2UNames {
inline constexpr const char kIndexURI[] = "TVO!W2U!";
inline constexpr const char kIndexTitle[] = "Words To URI";
inline constexpr const wchar_t kIndexFileName[] = L"w2u.tvd";
inline constexpr const wchar_t kTemporaryPrefix[] = L"Lookup_W2U_";
inline constexpr const wchar_t kTemporarySuffix[] = L".tmp";
inline constexpr uint32_t kIndexTypeFlags = 0x04008000u;
// A build gives up after this many rounds lost to another server's change
// of the map.
inline constexpr int kMaximumBuildRounds = 3;
// Glossaries whose words section reaches this size are read record by record.
inline constexpr uint64_t kLowMemoryWordsSection = 0x2000000u;
}  // namespace W2UNames

// The definition of one glossary in the index: its URI as text.
class CGlossaryURIDefinitionParser : public IGlossDefinitionParser {
public:
  explicit CGlossaryURIDefinitionParser(const TVO::BaseString<char>& uri) : m_uri(uri) {}
  void GetDefinition(TVO::BaseString<char>& text, CEmbeddedFilesLocation& links, CBufferPointer& properties) override;
  void Release() override { delete this; }

private:
  TVO::BaseString<char> m_uri;
};

struct SDictionaryAndTextLength {
  SCommonDictionaryAttributes attributes;
  // Characters of the clicked text that the glossary's word matched.
  int32_t textLength = 0;
};

class CDictionariesAndLengthsVector : public std::vector<SDictionaryAndTextLength> {
public:
  bool FindAndEraseByURI(const char* uri);
  int32_t GetMinimalTextLength() const;
  bool HasTalveroHebrewMorphologyGlossaries() const;
};

enum ResultClassificationLevel : int32_t {
  kNoClassifiedResult = 0,
  kClassifiedByQU = 1,
  kClassifiedForLanguage = 2,
};

struct SClientGlossaryIndex {
  int32_t textLength = 0;
  int32_t languagePosition = 0;
  int32_t tieValue = 0;
  bool classified = false;
  int32_t orderPosition = 0;
  int32_t groupValue = 0;
  bool automatic = false;
  bool operator<(const SClientGlossaryIndex& other) const;
};

class CClientGlossariesListIndexExtractor {
public:
  CClientGlossariesListIndexExtractor(const CGlossaryClassifications* classifications, const IntList& languages,
                                      const std::vector<TVO::BaseString<char>>& order,
                                      const TVO::BaseString<char>& group)
      : m_classifications(classifications), m_languages(languages), m_order(order), m_group(group) {}
  SClientGlossaryIndex GetItemIndex(const SDictionaryAndTextLength& entry) const;

private:
  const CGlossaryClassifications* m_classifications;
  const IntList& m_languages;
  const std::vector<TVO::BaseString<char>>& m_order;
  TVO::BaseString<char> m_group;
};

class CGlossaryIndependentLookup {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // Neither the map nor the excluded set is owned; both outlive the object.
  CGlossaryIndependentLookup(IContentMap* map, const std::vector<NString>& order, const std::set<NString>* excluded);
  virtual ~CGlossaryIndependentLookup() = default;
  CGlossaryIndependentLookup(const CGlossaryIndependentLookup&) = delete;
  CGlossaryIndependentLookup& operator=(const CGlossaryIndependentLookup&) = delete;

  // ---- Building and freshness.
  void SetGlossariesOrderMap(const std::vector<NString>& order);
  bool FindWhetherIndexIsUpdated() const;
  bool CalculateUpdatedState();
  void SetChanged() { m_upToDate = false; }
  bool IsUpToDate() const { return m_upToDate; }
  bool BuildLookupFileIfNecessary(IBSTransContext* context);
  int32_t BuildLookupFile(IBSTransContext* context);
  int32_t ImportSources(CTVDFileInterpreter& reader, uint32_t codePage, int definitionIndex,
                        CCommonLookupBuilder* writer, IBSTransContext* context);
  int32_t ImportSourcesUseMemory(CTVDFileInterpreter& reader, uint32_t codePage, int definitionIndex,
                                 CCommonLookupBuilder* writer, IBSTransContext* context);
  int32_t ImportSourcesLowMemory(CTVDFileInterpreter& reader, uint32_t codePage, int definitionIndex,
                                 CCommonLookupBuilder* writer, IBSTransContext* context);
  // The text of the last failed build (empty after a success).
  const WString& GetLastBuildFailure() const { return m_lastFailure; }
  // Test seam: the words-section size from which glossaries are streamed.
  void SetLowMemoryThresholdForTesting(uint64_t bytes) { m_lowMemoryThreshold = bytes; }

  // ---- Finding and ordering.
  int32_t FindGlossaries(IBSTransContext* context, const WString& text, int32_t click, bool includeAll,
                         CDictionariesAndLengthsVector& list, int& start, int& end);
  void GetGlossariesFromDefinition(const BXMLResult& result, CDictionariesAndLengthsVector& list);
  void AddTalveroHebrewMorphologyDictionaries(IBSTransContext* context, const WString& text, int32_t click,
                                              bool includeAll, CDictionariesAndLengthsVector& list);
  void AddAutoGlossaries(CDictionariesAndLengthsVector& list, const IntList& languages);
  static void ExcludeGlossariesBySetAndLanguages(CDictionariesAndLengthsVector& list, const std::set<NString>& excluded,
                                                 const IntList& languages, bool alsoSource);
  static ResultClassificationLevel GetHighestResultClassificationLevel(const CGlossaryClassifications* classifications,
                                                                       const CDictionariesAndLengthsVector& list);
  static void RemoveLowerClassResults(const CGlossaryClassifications* classifications,
                                      ResultClassificationLevel level, CDictionariesAndLengthsVector& list);
  static void SortClientGlossariesVector(const CGlossaryClassifications* classifications,
                                         CDictionariesAndLengthsVector& list, const IntList& languages,
                                         const std::vector<NString>& order, const NString& group);

private:
  // One round of the build: 0, a failure code, or 1 when another server
  // changed the map meanwhile.
  int32_t BuildOnce(IBSTransContext* context);
  bool IsExcluded(const NString& uri) const;

  IContentMap* m_map;
  const std::set<NString>* m_excluded;
  std::map<NString, int32_t> m_order;
  bool m_upToDate = false;
  uint64_t m_lowMemoryThreshold = W2UNames::kLowMemoryWordsSection;
  WString m_lastFailure;
};

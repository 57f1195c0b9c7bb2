#pragma once
// The inflected forms of one conjugation request, arranged into a tree by
// their codes (the digit runs of a code after its part-of-speech prefix are
// a path of indices) and written as the conjugation XML with the titles of
// the glossary's titles table (entries "code#title|").

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/charset.h"
#include "engine/glossary/search/corrections_glue.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"

#include <cstdint>
#include <memory>
#include <vector>

// Paths deeper than this, or an index of more digits than this, are skipped
// (and logged) rather than followed.
inline constexpr size_t kConjugationPathLimit = 32;
inline constexpr size_t kConjugationIndexDigits = 9;

// Appends the decimal value of every maximal digit run of the code; false
// (nothing appended) when a run is longer than nine digits.
bool GetConjugationCodeIndices(const TVO::BaseString<char>& code, std::vector<int>& indices);

class ConjugationsTreeNode {
public:
  enum StringType { title = 0, word = 1 };

  ConjugationsTreeNode(int level, int indexValue, uint32_t sourceCodePage, bool sourceRightToLeft,
                       uint32_t targetCodePage, bool targetRightToLeft);
  virtual ~ConjugationsTreeNode() = default;
  ConjugationsTreeNode(const ConjugationsTreeNode&) = delete;
  ConjugationsTreeNode& operator=(const ConjugationsTreeNode&) = delete;

  std::unique_ptr<ConjugationsTreeNode> CreateChildNode(int indexValue) const;
  void Add(const TVO::BaseString<char>& text, StringType type, std::vector<int>::const_iterator begin,
           std::vector<int>::const_iterator end);
  void PruneWordlessBranches();
  void AddXML(TVO::BaseString<wchar_t>& out) const;
  static const char* GetAlignment(bool rightToLeft) { return rightToLeft ? "right" : "left"; }
  static const char* GetDirection(bool rightToLeft) { return rightToLeft ? "rtl" : "ltr"; }

  bool HasWords() const { return m_hasWords; }

private:
  void Store(const TVO::BaseString<char>& text, StringType type);

  std::vector<std::unique_ptr<ConjugationsTreeNode>> m_children;
  TVO::BaseString<char> m_title;
  TVO::BaseString<char> m_word;
  int m_indexValue;
  int m_level;
  bool m_hasWords = false;
  uint32_t m_sourceCodePage;
  uint32_t m_targetCodePage;
  bool m_sourceRightToLeft;
  bool m_targetRightToLeft;
};

class ConjugationsList : public IConjugationsList {
public:
  ConjugationsList(const CCharset& source, const CCharset& target);

  void AddConjugation(const Conjugation& conjugation) { m_conjugations.push_back(conjugation); }
  const std::vector<Conjugation>& GetConjugationsVector() const { return m_conjugations; }
  // Writes the document into xml, or leaves it untouched when no word is
  // placed.
  void GetXML(BReader& titles, TVO::BaseString<wchar_t>& xml) override;

private:
  std::vector<Conjugation> m_conjugations;
  uint32_t m_sourceCodePage;
  uint32_t m_targetCodePage;
  bool m_sourceRightToLeft;
  bool m_targetRightToLeft;
};

/*
 * Arranges the words of a conjugation request into a tree by the digit runs of their codes and
 * writes that tree as XML. GetXML drives it: the first word's code supplies the prefix, the titles
 * table is parsed against that prefix, and Add walks each index path down from a root at level 0.
 * Titles go in before words, because a repeated word copies the title its node holds at that
 * moment. Pruning and the word test come last, just before the nodes write themselves recursively.
 */
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"

#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// The log's free-text notice.
constexpr int kConjugationNoticeCode = static_cast<int>(0x40B17894u);

// Decodes before escaping, so that escaping sees characters and not the single bytes of a
// multi-byte code page.
WString WideXML(const NString& text, uint32_t codePage) {
  WString wide;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, wide);
  WString escaped;
  AppendXML(escaped, wide);
  return escaped;
}

// Widens byte by byte with no code page, which holds for ASCII alone: here level numbers,
// alignments and directions.
WString WideAscii(const char* text) {
  WString out;
  for (; *text != 0; ++text) {
    out += static_cast<wchar_t>(*text);
  }
  return out;
}

// The path of a code, or false (logged) when it is too deep or an index too
// long to follow.
bool PathOf(const NString& code, std::vector<int>& path) {
  // GetConjugationCodeIndices appends, and GetXML reuses one vector for all codes.
  path.clear();
  // The limit also bounds the recursion of Add and AddXML, which go one call deeper per index.
  if (!GetConjugationCodeIndices(code, path) || path.size() > kConjugationPathLimit) {
    WString wide;
    ConvertTextFormat(code.data(), static_cast<uint32_t>(code.size()), kUtf8CodePage, wide);
    ReportLog(kConjugationNoticeCode, (L"Conjugation code skipped: " + wide).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool GetConjugationCodeIndices(const NString& code, std::vector<int>& indices) {
  // Collected apart, so that a code refused halfway leaves the caller's vector as it was.
  std::vector<int> found;
  for (size_t at = 0; at < code.size();) {
    if (code[at] < '0' || code[at] > '9') {
      ++at;
      continue;
    }
    size_t end = at;
    int value = 0;
    while (end < code.size() && code[end] >= '0' && code[end] <= '9') {
      // Nine digits give at most 999999999, which fits a 32-bit int; a tenth digit is refused
      // before it is multiplied in. Leading zeros count as digits.
      if (end - at == kConjugationIndexDigits) {
        return false;
      }
      value = value * 10 + (code[end] - '0');
      ++end;
    }
    found.push_back(value);
    at = end;
  }
  indices.insert(indices.end(), found.begin(), found.end());
  return true;
}

ConjugationsTreeNode::ConjugationsTreeNode(int level, int indexValue, uint32_t sourceCodePage, bool sourceRightToLeft,
                                           uint32_t targetCodePage, bool targetRightToLeft)
    : m_indexValue(indexValue),
      m_level(level),
      m_sourceCodePage(sourceCodePage),
      m_targetCodePage(targetCodePage),
      m_sourceRightToLeft(sourceRightToLeft),
      m_targetRightToLeft(targetRightToLeft) {}

// The child is one level deeper and inherits the code pages and directions. It is not attached:
// Add must insert it at its sorted place.
std::unique_ptr<ConjugationsTreeNode> ConjugationsTreeNode::CreateChildNode(int indexValue) const {
  return std::make_unique<ConjugationsTreeNode>(m_level + 1, indexValue, m_sourceCodePage, m_sourceRightToLeft,
                                                m_targetCodePage, m_targetRightToLeft);
}

void ConjugationsTreeNode::Store(const NString& text, StringType type) {
  (type == title ? m_title : m_word) = text;
}

void ConjugationsTreeNode::Add(const NString& text, StringType type, std::vector<int>::const_iterator begin,
                               std::vector<int>::const_iterator end) {
  // Set on each node the word passes through, so the flag tells whether the whole subtree holds a
  // word, not just this node.
  if (type == word) {
    m_hasWords = true;
  }
  if (begin == end) {
    Store(text, type);
    return;
  }
  const int value = *begin;
  const bool last = begin + 1 == end;
  if (value == 0 && last) {
    // A trailing 0 names the node itself.
    Store(text, type);
    return;
  }
  // Children stay sorted by index value. The scan stops at the first equal or greater one, so
  // without a match "at" is the insertion point: for value 2 among 1 and 3 it is 1.
  size_t at = 0;
  bool matched = false;
  for (; at < m_children.size(); ++at) {
    if (m_children[at]->m_indexValue == value) {
      matched = true;
      break;
    }
    if (m_children[at]->m_indexValue > value) {
      break;
    }
  }
  ConjugationsTreeNode* child = nullptr;
  if (matched && last && type == word && !m_children[at]->m_word.empty()) {
    // A repeated word becomes a sibling sharing the title, right after the
    // first node of its value.
    std::unique_ptr<ConjugationsTreeNode> sibling = CreateChildNode(value);
    sibling->m_title = m_children[at]->m_title;
    child = sibling.get();
    m_children.insert(m_children.begin() + static_cast<long>(at) + 1, std::move(sibling));
  } else if (matched) {
    // A node that has a title but no word yet is filled here. Longer paths through a repeated
    // value also continue in its first node.
    child = m_children[at].get();
  } else {
    std::unique_ptr<ConjugationsTreeNode> created = CreateChildNode(value);
    child = created.get();
    m_children.insert(m_children.begin() + static_cast<long>(at), std::move(created));
  }
  // After the last index the range is empty, so the child stores the text itself.
  child->Add(text, type, begin + 1, end);
}

// Looks at direct children alone; a wordless node further down, below a child with words, stays
// and is written.
void ConjugationsTreeNode::PruneWordlessBranches() {
  if (!m_hasWords) {
    return;
  }
  std::erase_if(m_children, [](const std::unique_ptr<ConjugationsTreeNode>& child) { return !child->m_hasWords; });
}

void ConjugationsTreeNode::AddXML(WString& out) const {
  WString indent;
  indent.append(static_cast<size_t>(2 * m_level), L' ');
  out += indent;
  // The word belongs to the source language and the title to the target, so each takes its own
  // code page, alignment and direction.
  out += L"<tvo:conj tvo:Level='" + WideAscii(std::to_string(m_level).c_str()) + L"' tvo:Word='" +
         WideXML(m_word, m_sourceCodePage) + L"' tvo:Title='" + WideXML(m_title, m_targetCodePage) +
         L"' tvo:WordAlign='" + WideAscii(GetAlignment(m_sourceRightToLeft)) + L"' tvo:WordDirection='" +
         WideAscii(GetDirection(m_sourceRightToLeft)) + L"' tvo:TitleAlign='" +
         WideAscii(GetAlignment(m_targetRightToLeft)) + L"' tvo:TitleDirection='" +
         WideAscii(GetDirection(m_targetRightToLeft)) + L"' >\n";
  for (const auto& child : m_children) {
    child->AddXML(out);
  }
  out += indent;
  out += L"</tvo:conj>\n";
}

ConjugationsList::ConjugationsList(const CCharset& source, const CCharset& target)
    : m_sourceCodePage(source.GetCodePage()),
      m_targetCodePage(target.GetCodePage()),
      m_sourceRightToLeft(source.IsRightToLeft()),
      m_targetRightToLeft(target.IsRightToLeft()) {}

void ConjugationsList::GetXML(BReader& titles, WString& xml) {
  if (m_conjugations.empty()) {
    return;
  }
  // The first code decides the prefix for the whole request: "V-1-2" gives "V-", leaving "1-2" as
  // the path 1, 2. Without a dash the prefix is empty, the titles are not read and whole codes
  // serve as paths.
  const NString& first = m_conjugations.front().m_code;
  const size_t dash = first.find('-');
  const NString prefix = dash == NString::npos ? NString() : NString(first.substr(0, dash + 1));
  const size_t length = prefix.size();
  ConjugationsTreeNode root(0, 0, m_sourceCodePage, m_sourceRightToLeft, m_targetCodePage, m_targetRightToLeft);
  std::vector<int> path;
  if (length > 0) {
    NString table;
    char chunk[4096];
    for (int got; (got = titles.ReadBytes(chunk, static_cast<int>(sizeof chunk))) > 0;) {
      table.append(chunk, static_cast<size_t>(got));
    }
    for (size_t at = 0;;) {
      while (at < table.size() && table[at] == '|') {
        ++at;
      }
      // Parsing ends at the first entry with an empty code or when no '#' is left, which is also
      // how the end of the table is met.
      const size_t hash = table.find('#', at);
      if (hash == NString::npos || hash == at) {
        break;
      }
      const NString code(table.substr(at, hash - at));
      const size_t bar = table.find('|', hash + 1);
      const NString title(table.substr(hash + 1, bar == NString::npos ? NString::npos : bar - hash - 1));
      at = bar == NString::npos ? table.size() : bar + 1;
      // The prefix is compared first, so that titles of other prefixes are neither parsed nor
      // logged.
      if (code.size() >= length && code.compare(0, length, prefix) == 0 &&
          PathOf(NString(code.substr(length)), path)) {
        root.Add(title, ConjugationsTreeNode::title, path.cbegin(), path.cend());
      }
    }
  }
  for (const Conjugation& conjugation : m_conjugations) {
    // Words are cut by the prefix's length without comparing it, so the tree relies on the codes
    // in the list sharing the first one's prefix.
    if (conjugation.m_code.size() >= length && PathOf(NString(conjugation.m_code.substr(length)), path)) {
      root.Add(conjugation.m_word, ConjugationsTreeNode::word, path.cbegin(), path.cend());
    }
  }
  root.PruneWordlessBranches();
  if (!root.HasWords()) {
    return;
  }
  xml = L"<?xml version='1.0' encoding='UTF-8'?>";
  xml += L"\n<tvo:Conjugations xmlns:tvo='urn:schemas-talvero-com:tvo'>\n";
  root.AddXML(xml);
  xml += L"\n</tvo:Conjugations>";
}

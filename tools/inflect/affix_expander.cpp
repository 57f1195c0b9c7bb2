#include "tools/inflect/affix_expander.h"

#include <algorithm>
#include <unordered_set>

namespace Inflect {

namespace {

bool ElementMatches(const SConditionElement& part, wchar_t c) {
  if (part.any) return true;
  const bool found = part.characters.find(c) != std::wstring::npos;
  return part.negated ? !found : found;
}

}  // namespace

bool RuleApplies(const SAffixRule& rule, bool prefix, const std::wstring& word, bool fullStrip) {
  const size_t n = rule.condition.size();
  if (word.size() < rule.strip.size() || word.size() < n) return false;
  if (word.size() == rule.strip.size() && !fullStrip) return false;
  if (prefix) {
    if (word.compare(0, rule.strip.size(), rule.strip) != 0) return false;
    for (size_t k = 0; k < n; ++k) {
      if (!ElementMatches(rule.condition[k], word[k])) return false;
    }
  } else {
    if (word.compare(word.size() - rule.strip.size(), rule.strip.size(), rule.strip) != 0) return false;
    const size_t start = word.size() - n;
    for (size_t k = 0; k < n; ++k) {
      if (!ElementMatches(rule.condition[k], word[start + k])) return false;
    }
  }
  return true;
}

std::wstring ApplyRule(const SAffixRule& rule, bool prefix, const std::wstring& word) {
  if (prefix) return rule.append + word.substr(rule.strip.size());
  return word.substr(0, word.size() - rule.strip.size()) + rule.append;
}

// A suffixed form: one suffix, or two where the first names the second.
struct CAffixExpander::SLayer {
  std::wstring word;
  FlagSet continuation;  // of both suffixes: prefixes they allow
  bool outerNeedsAffix = false;
  bool circumfix = false;     // a suffix waits for a circumfix prefix
  bool crossProduct = false;  // every suffix class combines with prefixes
};

// The forms of one entry: new ones only, up to the limit, and the rule
// tests left. The tests are counted too, since a rule set may make few
// forms out of very many tests (a million two-fold suffixes that all need a
// third affix): the work for one entry stays bounded whatever the files say.
class CAffixExpander::CForms {
public:
  CForms(std::vector<std::wstring>& forms, size_t limit)
      : m_forms(forms), m_seen(forms.begin(), forms.end()), m_left(limit) {}
  void Add(std::wstring form) {
    if (m_left > 0 && m_seen.insert(form).second) {
      m_forms.push_back(std::move(form));
      --m_left;
    }
  }
  bool Full() const { return m_left == 0 || m_tests == 0; }
  // Counts one rule test; false when none is left.
  bool Test() {
    if (m_tests == 0) return false;
    --m_tests;
    return true;
  }

private:
  std::vector<std::wstring>& m_forms;
  std::unordered_set<std::wstring> m_seen;
  size_t m_left;
  size_t m_tests = kMaxRuleTestsPerEntry;
};

bool CAffixExpander::Excluded(const FlagSet& continuation) const {
  return HasFlag(continuation, m_affixes.onlyInCompound) || HasFlag(continuation, m_affixes.substandard) ||
         HasFlag(continuation, m_affixes.forbidden);
}

void CAffixExpander::Suffixes(const std::wstring& stem, const FlagSet& flags, bool fromEntry, CForms& forms,
                              std::vector<SLayer>& out) const {
  for (const Flag flag : flags) {
    const int index = m_affixes.SuffixClass(flag);
    if (index < 0) continue;
    const SAffixClass& suffixClass = m_affixes.classes[static_cast<size_t>(index)];
    for (const SAffixRule& rule : suffixClass.rules) {
      if (!forms.Test()) return;
      if (!RuleApplies(rule, false, stem, m_affixes.fullStrip) || Excluded(rule.continuation)) continue;
      SLayer layer;
      layer.word = ApplyRule(rule, false, stem);
      layer.continuation = rule.continuation;
      layer.outerNeedsAffix = HasFlag(rule.continuation, m_affixes.needAffix);
      layer.circumfix = HasFlag(rule.continuation, m_affixes.circumfix);
      // A suffix the prefix names combines with it whatever its class says.
      layer.crossProduct = suffixClass.crossProduct || !fromEntry;
      out.push_back(std::move(layer));
    }
  }
}

void CAffixExpander::SecondSuffixes(const SLayer& first, CForms& forms, std::vector<SLayer>& out) const {
  for (const Flag flag : first.continuation) {
    const int index = m_affixes.SuffixClass(flag);
    if (index < 0) continue;
    const SAffixClass& suffixClass = m_affixes.classes[static_cast<size_t>(index)];
    for (const SAffixRule& rule : suffixClass.rules) {
      if (!forms.Test()) return;
      if (!RuleApplies(rule, false, first.word, m_affixes.fullStrip) || Excluded(rule.continuation)) continue;
      SLayer layer;
      layer.word = ApplyRule(rule, false, first.word);
      layer.continuation = first.continuation;
      layer.continuation.insert(layer.continuation.end(), rule.continuation.begin(), rule.continuation.end());
      std::sort(layer.continuation.begin(), layer.continuation.end());
      layer.outerNeedsAffix = HasFlag(rule.continuation, m_affixes.needAffix);
      layer.circumfix = first.circumfix || HasFlag(rule.continuation, m_affixes.circumfix);
      layer.crossProduct = first.crossProduct && suffixClass.crossProduct;
      out.push_back(std::move(layer));
    }
  }
}

void CAffixExpander::Prefixed(const std::wstring& stem, const FlagSet& entryFlags, const std::vector<SLayer>& suffixes,
                              bool onStem, CForms& forms) const {
  // A prefix over a suffixed form: valid when the circumfix marks agree and
  // not both sides wait for another affix.
  const auto addOver = [&](const SAffixRule& rule, const SLayer& layer) {
    if (!forms.Test() || !RuleApplies(rule, true, layer.word, m_affixes.fullStrip)) return;
    const bool prefixNeeds = HasFlag(rule.continuation, m_affixes.needAffix);
    const bool prefixCircumfix = HasFlag(rule.continuation, m_affixes.circumfix);
    if (prefixCircumfix != layer.circumfix || (prefixNeeds && layer.outerNeedsAffix)) return;
    forms.Add(ApplyRule(rule, true, layer.word));
  };

  for (const std::pair<Flag, int>& indexed : m_affixes.prefixIndex) {
    const Flag flag = indexed.first;
    const int index = indexed.second;
    const SAffixClass& prefixClass = m_affixes.classes[static_cast<size_t>(index)];
    const bool onEntry = HasFlag(entryFlags, flag);
    if (!onEntry && std::none_of(suffixes.begin(), suffixes.end(),
                                 [&](const SLayer& layer) { return HasFlag(layer.continuation, flag); })) {
      continue;
    }
    for (const SAffixRule& rule : prefixClass.rules) {
      if (forms.Full()) return;
      if (Excluded(rule.continuation)) continue;
      if (onStem && onEntry && forms.Test() && RuleApplies(rule, true, stem, m_affixes.fullStrip)) {
        if (!HasFlag(rule.continuation, m_affixes.needAffix) && !HasFlag(rule.continuation, m_affixes.circumfix)) {
          forms.Add(ApplyRule(rule, true, stem));
        }
        // Suffixes the prefix names in its continuation.
        std::vector<SLayer> named;
        Suffixes(stem, rule.continuation, false, forms, named);
        for (const SLayer& layer : named) addOver(rule, layer);
      }
      for (const SLayer& layer : suffixes) {
        const bool crossed = onEntry && prefixClass.crossProduct && layer.crossProduct;
        if (crossed || HasFlag(layer.continuation, flag)) addOver(rule, layer);
      }
    }
  }
}

void CAffixExpander::Expand(const SDictionaryEntry& entry, std::vector<std::wstring>& forms, size_t limit) const {
  const FlagSet& flags = entry.flags;
  if (HasFlag(flags, m_affixes.onlyInCompound) || HasFlag(flags, m_affixes.substandard) ||
      HasFlag(flags, m_affixes.forbidden)) {
    return;
  }
  CForms made(forms, limit);
  if (!HasFlag(flags, m_affixes.needAffix)) made.Add(entry.word);

  std::vector<SLayer> singles;
  Suffixes(entry.word, flags, true, made, singles);
  for (const SLayer& layer : singles) {
    if (!layer.outerNeedsAffix && !layer.circumfix) made.Add(layer.word);
  }
  if (!m_affixes.prefixIndex.empty()) Prefixed(entry.word, flags, singles, true, made);

  // Two-fold suffixes, each first suffix's in turn so that a full list
  // stops the work early.
  for (const SLayer& first : singles) {
    if (made.Full()) return;
    std::vector<SLayer> twofold;
    SecondSuffixes(first, made, twofold);
    for (const SLayer& layer : twofold) {
      if (!layer.outerNeedsAffix && !layer.circumfix) made.Add(layer.word);
    }
    if (!m_affixes.prefixIndex.empty()) Prefixed(entry.word, flags, twofold, false, made);
  }
}

}  // namespace Inflect

// Spelling alternatives of a Hebrew word: a fixed schedule of edits whose
// results the word check accepts, up to 20.
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"

#include "engine/glossary/search/search_context.h"
#include "engine/linguistics/morphology/hebrew/hebrew_letters.h"
#include "engine/linguistics/morphology/hebrew/hebrew_tables.h"

#include <algorithm>

using namespace HebrewLetters;

namespace {

constexpr size_t kFixInputBytes = 80;
constexpr size_t kAlternativeBytes = 59;
constexpr size_t kAlternativeCount = 20;
constexpr size_t kLongestWordForAdding = 17;

}  // namespace

// Takes a candidate its caller has already checked and returns whether more are wanted. The
// twentieth entry is stored and still gives false, since it clears m_accepting, which ends the
// running step and the schedule.
bool nivra::HebCheckAndDisplay(const std::string& candidate, std::vector<std::string>& out) {
  if (m_accepting == 0) {
    return false;
  }
  // Duplicates are sought after the cut, so candidates that agree in their first 59 bytes count as
  // one.
  const std::string kept = candidate.substr(0, std::min(candidate.size(), kAlternativeBytes));
  if (std::find(out.begin(), out.end(), kept) == out.end()) {
    out.push_back(kept);
  }
  if (out.size() >= kAlternativeCount) {
    m_accepting = 0;
  }
  return m_accepting != 0;
}

// False when the step must end (a stop request or a full list).
bool nivra::TryCandidate(const std::string& candidate, std::vector<std::string>& out) {
  if (TimeToStop() || m_accepting == 0) {
    return false;
  }
  // A result of 0 means the word is accepted. A refused candidate returns true, so the step goes
  // on to its next edit.
  if (check_word(candidate) == 0) {
    return HebCheckAndDisplay(candidate, out);
  }
  return true;
}

bool nivra::try_to_add(const std::string& w, uint8_t letter, std::vector<std::string>& out) {
  const size_t n = w.size();
  // For yod the opposite edit comes first: a yod at index 1, 2 or 3 is left out. This runs before
  // the length test, so it applies to long words too.
  if (letter == kYod) {
    for (size_t i = 1; i < std::min<size_t>(n, 4); ++i) {
      if (static_cast<uint8_t>(w[i]) == kYod && !TryCandidate(w.substr(0, i) + w.substr(i + 1), out)) {
        return false;
      }
    }
  }
  if (n > kLongestWordForAdding) {
    return true;
  }
  // Letters are inserted at each place from the front to behind the last letter, but an apostrophe
  // is not put at the very end.
  const size_t last = letter == '\'' ? (n == 0 ? 0 : n - 1) : n;
  for (size_t p = 0; p <= last; ++p) {
    std::string candidate = w.substr(0, p) + static_cast<char>(letter) + w.substr(p);
    if (!TryCandidate(candidate, out)) {
      return false;
    }
    // After an insertion inside the word, each is_VI letter except the first and last of the
    // candidate is doubled in turn. With X as such a letter, "abXc" at i = 2 becomes "abX" + "Xc",
    // that is "abXXc".
    if (is_VI(letter) && p != 0 && p != last) {
      for (size_t i = 1; i < n; ++i) {
        if (is_VI(static_cast<uint8_t>(candidate[i])) &&
            !TryCandidate(candidate.substr(0, i + 1) + candidate.substr(i), out)) {
          return false;
        }
      }
    }
  }
  return true;
}

bool nivra::ktiv_special(const std::string& w, std::vector<std::string>& out) {
  const size_t n = w.size();
  for (size_t i = 0; i < n; ++i) {
    std::string candidate = w;
    const auto c = static_cast<uint8_t>(w[i]);
    // A letter with no final form comes back unchanged, so the word itself is tried here and a
    // valid word can be among its own alternatives.
    candidate[i] = static_cast<char>(is_sofit(c) ? to_ragil(c) : to_sofit(c));
    if (!TryCandidate(candidate, out)) {
      return false;
    }
  }
  // The pair rules read w[i + 1], so the loop ends one letter early, and a bet in last place is
  // not replaced.
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto c = static_cast<uint8_t>(w[i]);
    const auto next = static_cast<uint8_t>(w[i + 1]);
    if (c == kTet && next == kShin) {
      std::string candidate = w;
      candidate[i] = static_cast<char>(kTsadi);
      candidate[i + 1] = '\'';
      if (!TryCandidate(candidate, out)) {
        return false;
      }
    }
    // The reverse of the rule above tests the code page byte of gimel,
    // which the letter form never holds: it never applies.
    if (c == 0xE2 && next == '\'') {
      std::string candidate = w;
      candidate[i] = static_cast<char>(kTet);
      candidate[i + 1] = static_cast<char>(kShin);
      if (!TryCandidate(candidate, out)) {
        return false;
      }
    }
    if (c == kBet && !TryCandidate(w.substr(0, i) + std::string(2, static_cast<char>(kVav)) + w.substr(i + 1), out)) {
      return false;
    }
    if (c == kVav && next == kVav &&
        !TryCandidate(w.substr(0, i) + static_cast<char>(kBet) + w.substr(i + 2), out)) {
      return false;
    }
  }
  return true;
}

// Drops one letter of each equal pair: "abbc" gives "abc". A run of three gives the same candidate
// twice, which the list keeps once.
bool nivra::double_key(const std::string& w, std::vector<std::string>& out) {
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i] == w[i + 1] && !TryCandidate(w.substr(0, i + 1) + w.substr(i + 2), out)) {
      return false;
    }
  }
  return true;
}

// Swaps each pair of neighbours, one pair per candidate.
bool nivra::sikul(const std::string& w, std::vector<std::string>& out) {
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    std::string candidate = w;
    std::swap(candidate[i], candidate[i + 1]);
    if (!TryCandidate(candidate, out)) {
      return false;
    }
  }
  return true;
}

// Splits the word in two, with at least two letters in the second part: "abcd" is tried as "a bcd"
// and "ab cd". The second part is checked first, and the first part is looked at if that one is
// accepted.
bool nivra::apart(const std::string& w, std::vector<std::string>& out) {
  const size_t n = w.size();
  for (size_t i = 1; i + 2 <= n; ++i) {
    if (TimeToStop() || m_accepting == 0) {
      return false;
    }
    if (check_word(w.substr(i)) != 0) {
      continue;
    }
    std::string first = w.substr(0, i);
    // A single is_pisuk character may stand as the first part unchecked. A longer first part
    // ending in one is checked without it but listed with it.
    bool keep = first.size() == 1 && is_pisuk(static_cast<uint8_t>(first[0]));
    if (!keep) {
      std::string checked = first;
      if (checked.size() > 1 && is_pisuk(static_cast<uint8_t>(checked.back()))) {
        checked.pop_back();
      }
      keep = check_word(checked) == 0;
    }
    // Both parts have passed their checks, so the joined text skips TryCandidate; that is why this
    // loop tests for a stop itself.
    if (keep && !HebCheckAndDisplay(first + ' ' + w.substr(i), out)) {
      return false;
    }
  }
  return true;
}

bool nivra::try_to_subtract(const std::string& w, std::vector<std::string>& out) {
  for (size_t i = 0; i < w.size(); ++i) {
    if (!TryCandidate(w.substr(0, i) + w.substr(i + 1), out)) {
      return false;
    }
  }
  return true;
}

// The column picks one substitute per letter from the confusables table, so a call yields one
// candidate per position. The schedule runs columns 0 and 1 first and 2 to 4 later.
bool nivra::replace(const std::string& w, int column, std::vector<std::string>& out) {
  for (size_t i = 0; i < w.size(); ++i) {
    std::string candidate = w;
    candidate[i] = static_cast<char>(HebrewTables::kConfusables[char_to_num(static_cast<uint8_t>(w[i]))][column]);
    if (!TryCandidate(candidate, out)) {
      return false;
    }
  }
  return true;
}

int nivra::NvHebrewFix(const std::string& word, int /*unused*/, std::vector<std::string>& alternatives) {
  alternatives.clear();
  std::string w = ToAnalyserLetters(word.substr(0, std::min(word.size(), kFixInputBytes)));
  for (char& ch : w) {
    const auto c = static_cast<uint8_t>(ch);
    // A byte the analyser does not know becomes a blank, and the test below refuses a word with a
    // blank before any lookup is made.
    if (!is_support(c) && !is_pisuk(c) && !is_hebrew(c)) {
      ch = ' ';
    }
  }
  // Must be set before the first step, since HebCheckAndDisplay takes nothing while it is 0.
  m_accepting = 1;
  if (w.empty() || w.find(' ') != std::string::npos || w.find('-') != std::string::npos) {
    return 0;
  }
  using namespace HebrewTables;
  // The steps' return values can be ignored because the loop tests the same stop conditions. Order
  // matters: results are listed as found and end at 20, so an edit moved forward can crowd out
  // later ones.
  for (int step = 0; step < 37 && m_accepting != 0 && alternatives.size() < kAlternativeCount && !TimeToStop();
       ++step) {
    if (step <= 1) {
      try_to_add(w, kAdditionOrder[step], alternatives);
    } else if (step == 2) {
      ktiv_special(w, alternatives);
    } else if (step == 3) {
      double_key(w, alternatives);
    } else if (step == 4) {
      sikul(w, alternatives);
    } else if (step == 5) {
      apart(w, alternatives);
    } else if (step <= 10) {
      try_to_add(w, kAdditionOrder[step - 4], alternatives);
    } else if (step == 11) {
      try_to_subtract(w, alternatives);
    } else if (step == 12 || step == 13) {
      replace(w, step - 12, alternatives);
    } else if (step >= 15 && step <= 17) {
      replace(w, step - 13, alternatives);
    } else if (step >= 18) {
      // Steps 0 and 1 use entries 0 and 1 of the addition order, steps 6 to 10 entries 2 to 6, and
      // steps 18 to 36 entries 7 to 25. The bound of 37 steps is thus tied to that table's length.
      try_to_add(w, kAdditionOrder[step - 11], alternatives);
    }
  }
  m_accepting = 0;
  for (std::string& alternative : alternatives) {
    // Comparing and cutting were done in analyser letters; the caller gets its own encoding back.
    // After a stop request the list holds what was found so far.
    alternative = FromAnalyserLetters(alternative);
  }
  return static_cast<int>(alternatives.size());
}

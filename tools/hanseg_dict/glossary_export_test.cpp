#include "tools/hanseg_dict/glossary_export.h"

#include <gtest/gtest.h>

namespace seg::tools {
namespace {

// Each meaning line gives one definition: the part of speech its tag names
// (verbs by either tag, other tags none), the reading and the gloss, with
// the glossary markup's angle brackets kept as text.
TEST(GlossaryExportTest, MeaningLinesBecomeDefinitions) {
  struct SCase {
    const char* meaning;
    int pos;
    const char* text;
  };
  const SCase cases[] = {
      {"noun\\忪\\song1\\\\quiet, calm, tranquil", TVGWriter::kPosNoun, "⟨noun⟩ song1: quiet, calm, tranquil"},
      {"vt\\发明\\\\", TVGWriter::kPosVerb, "⟨vt⟩"},
      {"vi\\走\\zou3\\", TVGWriter::kPosVerb, "⟨vi⟩ zou3"},
      {"adj\\窘急\\\\", TVGWriter::kPosAdjective, "⟨adj⟩"},
      {"adv\\很\\hen3\\\\very", TVGWriter::kPosNone, "⟨adv⟩ hen3: very"},
      {"noun\\盒\\he2\\h", TVGWriter::kPosNoun, "⟨noun⟩ he2 (measure word)"},
      {"noun\\米\\\\f", TVGWriter::kPosNoun, "⟨noun⟩ (unit)"},
      {"noun\\x\\\\\\a<b>", TVGWriter::kPosNoun, "⟨noun⟩: a\u2039b\u203a"},
  };
  for (const SCase& c : cases) {
    TVGWriter::STermEntry entry;
    ASSERT_TRUE(MeaningEntry("词", c.meaning, entry)) << c.meaning;
    EXPECT_EQ(entry.term, "词");
    EXPECT_EQ(entry.partOfSpeech, c.pos) << c.meaning;
    EXPECT_EQ(entry.text, c.text) << c.meaning;
  }
  TVGWriter::STermEntry entry;
  EXPECT_FALSE(MeaningEntry("词", "", entry));
  EXPECT_FALSE(MeaningEntry("词", "\\词\\ci2", entry));
}

}  // namespace
}  // namespace seg::tools

/*
 * Checks how lookup results are merged, sorted, cut down and written as XML. Tests that need a
 * result fill a BXMLResult in memory with null glossary pointers, mostly through Add, and then
 * compare the model or the written text with literal expectations. Where several results are
 * written or the input holds awkward characters, the text also goes through libxml2, so that it is
 * checked for form as well as for wording. Corrections take a second path: candidates are queued
 * first and become terms when their indices are committed. The last test sorts a plain list and
 * needs no result at all.
 */
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <sstream>

using search_test::WString;

namespace {

// The bytes belong to the strings of the initializer list, which live until the end of the full
// expression that calls this. The tests therefore hand the map straight to Add within one
// expression; keep it that way rather than storing the map in a variable.
CBinaryTermPropertiesMap Properties(std::initializer_list<std::pair<int32_t, std::string>> entries) {
  CBinaryTermPropertiesMap map;
  for (const auto& [id, value] : entries) {
    map[id] = CBufferPointer(reinterpret_cast<const unsigned char*>(value.data()),
                             static_cast<uint32_t>(value.size()));
  }
  return map;
}

// Runs AddTerm without glossaries and with markup false. An empty source stands for the term
// itself, so a conjugation source appears just when a test names a different word. The default
// hook 0 to 0 is a span of one, because both ends count.
int Add(BXMLResult& r, const std::string& term, const std::string& definition, int from = 0, int to = 0,
        const CBinaryTermPropertiesMap& properties = {}, uint64_t offset = 0, bool sourceWord = false, int price = 0,
        int relevancy = -1, const std::string& source = "") {
  return r.AddTerm(nullptr, nullptr, WideFromUtf8(term), WideFromUtf8(source.empty() ? term : source), WString(), WideFromUtf8(definition),
                   properties, offset, from, to, sourceWord, false, price, relevancy);
}

// Gives the terms in list order, so one comparison checks both which terms are left and how they
// are sorted.
std::vector<std::string> TermTexts(const BXMLResult& r) {
  std::vector<std::string> out;
  for (const Term& t : r.GetTerms()) {
    out.push_back(Utf8FromWide(t.m_text));
  }
  return out;
}

// Every result XML the engine writes must be well-formed: fragments (the
// bare term lists) are checked inside a root that binds the prefix.
bool ParsesAsXML(const WString& xml, bool fragment) {
  std::string text = Utf8FromWide(xml);
  if (fragment) {
    // A fragment has no root of its own and does not bind the tvo prefix; the wrapper supplies
    // both, so that the parser sees one complete document.
    text = "<r xmlns:tvo='urn:schemas-talvero-com:tvo'>" + text + "</r>";
  }
  // Without the recover option the parser returns null for text that is not well-formed, which is
  // the whole test here. The flags keep it off the network and stop it from printing messages, and
  // xmlFreeDoc accepts the null.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "result.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

}  // namespace

TEST(ResultXML, ByteExactTranslationAndEmptyCorrections) {
  BXMLResult translation(nullptr, kResultTranslation);
  Add(translation, "house", "Haus");
  translation.GetTerms().m_glossaryURI = "U";
  WString xml;
  bool cross = false;
  ASSERT_TRUE(translation.GetXML(xml, &cross));
  EXPECT_FALSE(cross);
  // The empty line after the opening Terms tag is two newlines meeting: one ends the frame's line,
  // the other starts the term's tag. The blank before each closing bracket is there even without
  // attributes.
  EXPECT_EQ(Utf8FromWide(xml),
            "<?xml version='1.0' encoding='UTF-8'?>\n<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' "
            "tvo:URI='U'>\n<tvo:Terms>\n\n  <tvo:Term tvo:TermText='house' >\n   <tvo:Definition >\n    "
            "<tvo:Meaning>\n     Haus\n    </tvo:Meaning>\n   </tvo:Definition>\n  </tvo:Term>\n   "
            "</tvo:Terms>\n\n</tvo:Glossary>\n");
  EXPECT_TRUE(ParsesAsXML(xml, false));

  // A corrections result without terms still succeeds: it writes the frame with a None element,
  // and no URI attribute. The types in the loop below return false instead and leave the output
  // empty.
  BXMLResult corrections(nullptr, kResultCorrections);
  WString empty;
  ASSERT_TRUE(corrections.GetXML(empty));
  EXPECT_EQ(Utf8FromWide(empty),
            "<?xml version='1.0' encoding='UTF-8'?>\n<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo'>\n"
            "<tvo:Corrections>\n<tvo:None/>\n\n   </tvo:Corrections>\n\n</tvo:Glossary>\n");
  EXPECT_TRUE(ParsesAsXML(empty, false));

  for (XMLResultType type : {kResultTranslation, kResultBareTerms, kResultBareTermsCross}) {
    BXMLResult nothing(nullptr, type);
    WString out;
    EXPECT_FALSE(nothing.GetXML(out)) << type;
    EXPECT_TRUE(out.empty());
  }
}

TEST(ResultXML, CrossTranslationLayoutTranscriptionsAndAttributes) {
  // Starts as a plain translation, gets its cross term by hand, and is switched to the cross type
  // before writing, so no second glossary is needed.
  BXMLResult r(nullptr, kResultTranslation);
  Add(r, "house", "Haus");
  Term& term = r.GetTerms().front();
  Definition& definition = term.m_definitions.front();
  // These go in as POS, Direction, Align but are expected as Align, Direction, POS: InfosMap is a
  // std::map and writes in key order. The conjugation source is a separate field and comes before
  // them.
  definition.m_infos[WString(L"tvo:POS")] = L"n";
  definition.m_infos[WString(L"tvo:Direction")] = L"rtl";
  definition.m_infos[WString(L"tvo:Align")] = L"right";
  definition.m_conjugationSource = L"houses";
  CrossTerm& crossTerm = definition.FindCrossTerm(L"Haus");
  crossTerm.FindCrossDefinition(L"maison");
  r.SetResultType(kResultCrossTranslation);
  r.GetTerms().m_glossaryURI = "A";
  r.GetTerms().m_crossURI = "B";
  WString xml;
  bool cross = false;
  ASSERT_TRUE(r.GetXML(xml, &cross));
  EXPECT_TRUE(cross);
  // The indentation of the nested cross block is uneven, with its Definition opening at six blanks
  // and closing at five. The comparison is exact, so tidying the writer's layout breaks it.
  EXPECT_EQ(Utf8FromWide(xml),
            "<?xml version='1.0' encoding='UTF-8'?>\n<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' "
            "tvo:URI='A' tvo:CrossURI='B'>\n<tvo:Terms>\n"
            "\n  <tvo:Term tvo:TermText='house' >"
            "\n   <tvo:Definition  tvo:ConjSource='houses' tvo:Align='right' tvo:Direction='rtl' tvo:POS='n' >"
            "\n    <tvo:Meaning>"
            "\n     Haus"
            "\n    </tvo:Meaning>"
            "\n    <tvo:Cross tvo:TermText='Haus' >"
            "\n      <tvo:Definition >"
            "\n      <tvo:Meaning>"
            "\n     maison"
            "\n      </tvo:Meaning>"
            "\n     </tvo:Definition>"
            "\n    </tvo:Cross>"
            "\n   </tvo:Definition>"
            "\n  </tvo:Term>\n   </tvo:Terms>\n\n</tvo:Glossary>\n");
  EXPECT_TRUE(ParsesAsXML(xml, false));

  // A cross result leaves out terms without cross terms, but keeps its frame.
  BXMLResult none(nullptr, kResultCrossTranslation);
  // This term has a definition but no cross term, so it is left out, while GetXML still returns
  // true with an empty Terms element.
  Add(none, "tree", "Baum");
  none.SetResultType(kResultCrossTranslation);
  WString frame;
  ASSERT_TRUE(none.GetXML(frame));
  EXPECT_NE(Utf8FromWide(frame).find("tvo:CrossURI=''>\n<tvo:Terms>\n\n   </tvo:Terms>"), std::string::npos);

  // Transcriptions: shared ones move to the term; different ones stay with
  // their definitions; an empty one does not break the sharing.
  struct Case {
    std::vector<std::string> transcriptions;
    std::string termAttribute;
    // How many definitions are expected to carry a transcription attribute of their own.
    size_t definitionAttributes;
  };
  const Case cases[] = {
      {{"haus", "haus"}, "tvo:PhoneticTranscription='haus' ", 0},
      {{"haus", "hoys"}, "", 2},
      {{"haus", ""}, "tvo:PhoneticTranscription='haus' ", 0},
  };
  for (const Case& c : cases) {
    BXMLResult t(nullptr, kResultTranslation);
    // The texts def0 and def1 differ so that the definitions are not merged; back() is then the
    // one just added.
    for (size_t i = 0; i < c.transcriptions.size(); ++i) {
      Add(t, "house", "def" + std::to_string(i));
      t.GetTerms().front().m_definitions.back().m_phoneticTranscription = WideFromUtf8(c.transcriptions[i]);
    }
    WString out;
    t.GetXML(out);
    const std::string s = Utf8FromWide(out);
    // The closing bracket is part of the search, so an empty termAttribute also proves that the
    // term tag carries no transcription.
    EXPECT_NE(s.find("<tvo:Term tvo:TermText='house' " + c.termAttribute + ">"), std::string::npos) << s;
    size_t count = 0;
    for (size_t at = s.find("<tvo:Definition tvo:PhoneticTranscription"); at != std::string::npos;
         at = s.find("<tvo:Definition tvo:PhoneticTranscription", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.definitionAttributes) << s;
  }
}

TEST(ResultXML, EscapesGlossaryTextsAndDropsBadAttributeNames) {
  BXMLResult r(nullptr, kResultTranslation);
  Add(r, "a<b & 'c'", "<b>bold</b>", 0, 0, {}, 0, false, 0, -1, "x\"y");
  Definition& d = r.GetTerms().front().m_definitions.front();
  d.m_infos[WString(L"tvo:Source")] = L"it's <here>";
  // Three names that must not be written: one holds a blank, one an apostrophe, and xmlns:tvo,
  // though a legal name, would bind the prefix of the result's own elements to another namespace.
  d.m_infos[WString(L"bad name")] = L"1";
  d.m_infos[WString(L"xmlns:tvo")] = L"urn:other";
  d.m_infos[WString(L"a'b")] = L"1";
  // XML 1.0 does not allow the character 0x1f, not even as a reference, so the parse below fails
  // if it is written through.
  d.m_phoneticTranscription = L"\x1f<";
  r.GetTerms().m_glossaryURI = "u'><x";
  WString xml;
  ASSERT_TRUE(r.GetXML(xml));
  const std::string s = Utf8FromWide(xml);
  EXPECT_NE(s.find("tvo:TermText='a&lt;b &amp; &apos;c&apos;'"), std::string::npos) << s;
  EXPECT_NE(s.find("tvo:URI='u&apos;&gt;&lt;x'"), std::string::npos) << s;
  EXPECT_NE(s.find("tvo:ConjSource='x&quot;y'"), std::string::npos) << s;
  EXPECT_NE(s.find("tvo:Source='it&apos;s &lt;here&gt;'"), std::string::npos) << s;
  // Definition texts are XML already.
  EXPECT_NE(s.find("\n     <b>bold</b>\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("bad name"), std::string::npos);
  EXPECT_EQ(s.find("urn:other"), std::string::npos);
  EXPECT_TRUE(ParsesAsXML(xml, false)) << s;

  WString link;
  // The flag chooses between an HTML link and a TvWord element. The first text is the term to look
  // up, the second the text shown. The same string is reused without clearing, so each call has to
  // replace its content.
  CGlossarySearch::CreateTvWordXML(L"Haus", L"Haus", "de!en", true, link);
  EXPECT_EQ(Utf8FromWide(link), "<a href='tvword://de!en,Haus'>Haus</a>");
  CGlossarySearch::CreateTvWordXML(L"Haus", L"das Haus", "de!en", false, link);
  EXPECT_EQ(Utf8FromWide(link), "<tvo:TvWord tvo:TermText='Haus' tvo:URI='de!en'>das Haus</tvo:TvWord>");
  // Unlike definition texts, which are taken as XML, the shown text is escaped here.
  CGlossarySearch::CreateTvWordXML(L"x'><y", L"<b>", "u'", false, link);
  EXPECT_TRUE(ParsesAsXML(link, true)) << Utf8FromWide(link);
  EXPECT_EQ(Utf8FromWide(link), "<tvo:TvWord tvo:TermText='x&apos;&gt;&lt;y' tvo:URI='u&apos;'>&lt;b&gt;</tvo:TvWord>");
}

TEST(ResultXML, OtherForms) {
  // This type writes the definition text alone, without declaration, frame or escaping.
  BXMLResult first(nullptr, kResultFirstDefinitionOnly);
  Add(first, "house", "<i>Haus</i>");
  first.SetResultType(kResultFirstDefinitionOnly);
  WString out;
  ASSERT_TRUE(first.GetXML(out));
  EXPECT_EQ(Utf8FromWide(out), "<i>Haus</i>");

  BXMLResult bare(nullptr, kResultBareTerms);
  Add(bare, "house", "Haus");
  out.clear();
  ASSERT_TRUE(bare.GetXML(out));
  EXPECT_EQ(Utf8FromWide(out).substr(0, 14), "  <tvo:Terms>\n");
  // The size counts wide characters while the text is UTF-8; the two agree because this output is
  // plain ASCII.
  EXPECT_EQ(Utf8FromWide(out).substr(out.size() - 16), "\n  </tvo:Terms>\n");
  EXPECT_TRUE(ParsesAsXML(out, true));

  BXMLResult words(nullptr, kResultTranslation);
  // Synonyms are split at commas, and what stands up to the second slash is dropped, so "abode/x/
  // dwelling" leaves "dwelling". Leading blanks go, but the one after "house" stays. Related
  // terms, checked below, keep the slashed part.
  Add(words, "shelter", "/fig./ refuge, haven");
  Add(words, "home", "abode/x/ dwelling,  house ");
  words.GetTerms().m_glossaryURI = "T";
  WString thesaurus;
  words.GetSynonymsXML(thesaurus);
  EXPECT_EQ(Utf8FromWide(thesaurus),
            "    <tvo:Thesaurus tvo:URI='T'>\n     <tvo:Term>refuge</tvo:Term>\n     <tvo:Term>haven</tvo:Term>\n"
            "     <tvo:Term>dwelling</tvo:Term>\n     <tvo:Term>house </tvo:Term>\n    </tvo:Thesaurus>\n");
  WString related;
  words.GetRelatedTermsXML(related);
  EXPECT_NE(Utf8FromWide(related).find("<tvo:Term>/fig./ refuge</tvo:Term>"), std::string::npos);
}

TEST(ResultModel, MergesTermsDefinitionsAndHooks) {
  BXMLResult r(nullptr, kResultTranslation);
  Add(r, "house", "Haus", 3, 5, Properties({{3, "\x05"}, {25, "\x02"}}), 10);
  // Set by hand so that the next Add, which passes markup false, shows that a repeated definition
  // takes over the new value along with the new offset and frequency.
  r.GetTerms().front().m_definitions.front().m_markup = true;
  Add(r, "house", "Haus", 0, 9, Properties({{3, "\x07"}}), 20);
  ASSERT_EQ(r.GetTerms().size(), 1u);
  // This reference and d stay valid through the later Add calls because std::list does not move
  // its elements.
  const Term& term = r.GetTerms().front();
  ASSERT_EQ(term.m_definitions.size(), 1u);
  const Definition& d = term.m_definitions.front();
  EXPECT_EQ(d.m_recordOffset, 20u);
  EXPECT_FALSE(d.m_markup);
  EXPECT_EQ(d.GetFrequency(), 7);
  EXPECT_EQ(Utf8FromWide(term.m_infos.at(WString(L"tvo:MultipleTerms"))), "2");
  EXPECT_EQ(term.m_hookFrom, 0);
  EXPECT_EQ(term.m_hookTo, 9);
  // A longer hook replaces the stored one, as 0 to 9 (length 10) replaced 3 to 5 (length 3). The
  // hook 2 to 11 is also 10 long, and a tie keeps the first.
  Add(r, "house", "Haus", 2, 11);
  EXPECT_EQ(term.m_hookFrom, 0);
  EXPECT_EQ(term.m_hookTo, 9);
  // A source word that differs from the term becomes the conjugation source.
  Add(r, "take", "nehmen", 0, 3, {}, 0, false, 0, -1, "took");
  EXPECT_EQ(Utf8FromWide(r.GetTerms().back().m_definitions.front().m_conjugationSource), "took");
}

// FindTerm answers from an index; whatever happens to the list around it
// (terms erased or added, the list cleared or copied), it finds the first
// term of a text or adds one, as a walk through the list would.
TEST(ResultModel, FindTermAfterTheListChanged) {
  TermList terms;
  for (const char* text : {"a", "b", "c"}) {
    terms.FindTerm(WideFromUtf8(text));
  }
  bool found = false;
  EXPECT_EQ(&terms.FindTerm(WideFromUtf8("b"), &found), &*std::next(terms.begin()));
  EXPECT_TRUE(found);
  // The index holds plain pointers to terms, so erase drops it whole and the next FindTerm
  // rebuilds it. The new "b" goes to the end, giving a, c, b.
  terms.erase(std::next(terms.begin()));
  terms.FindTerm(WideFromUtf8("b"), &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(Utf8FromWide(terms.back().m_text), "b");
  // The copy starts with an empty index. Had the pointers been copied, FindTerm would answer with
  // a term of the other list, which is why addresses are compared.
  TermList copy = terms;
  EXPECT_EQ(&copy.FindTerm(WideFromUtf8("a"), &found), &copy.front());
  EXPECT_TRUE(found);
  // A term renamed in place is no longer found by its old text.
  terms.front().m_text = WideFromUtf8("z");
  // Renaming leaves the size at three, so the rebuild on a changed size does not notice it; the
  // lookup has to detect the stale text in another way.
  EXPECT_NE(&terms.FindTerm(WideFromUtf8("a"), &found), &terms.front());
  EXPECT_FALSE(found);
  // "c" was in the list until now, so an index that outlived the terms would hold a dangling
  // pointer. TermList's own clear hides the list's, which is not virtual, so the call must be made
  // on a TermList.
  terms.clear();
  terms.FindTerm(WideFromUtf8("c"), &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(terms.size(), 1u);
  // Terms added around FindTerm are found too.
  terms.emplace_back(WideFromUtf8("d"));
  // The list has two terms while the index counted one, and that difference triggers the rebuild.
  EXPECT_EQ(&terms.FindTerm(WideFromUtf8("d"), &found), &terms.back());
  EXPECT_TRUE(found);
  EXPECT_EQ(terms.size(), 2u);
}

// A corrections result keeps one definition per term, the better one. With relevancy equal at 80,
// price 2 beats price 4; in the second half the newcomer is worse in both price and relevancy and
// changes nothing.
TEST(ResultModel, CorrectionsMergeByPriceAndRelevancy) {
  BXMLResult r(nullptr, kResultCorrections);
  Add(r, "word", "first", -1, -1, {}, 0, false, 4, 80);
  Add(r, "word", "second", -1, -1, {}, 0, false, 2, 80);
  ASSERT_EQ(r.GetTerms().front().m_definitions.size(), 1u);
  EXPECT_EQ(Utf8FromWide(r.GetTerms().front().m_definitions.front().m_text), "second");
  EXPECT_EQ(r.GetTerms().front().m_price, 2);

  BXMLResult keep(nullptr, kResultCorrections);
  Add(keep, "word", "first", -1, -1, {}, 0, false, 2, 90);
  Add(keep, "word", "second", -1, -1, {}, 0, false, 8, 80);
  ASSERT_EQ(keep.GetTerms().front().m_definitions.size(), 1u);
  EXPECT_EQ(Utf8FromWide(keep.GetTerms().front().m_definitions.front().m_text), "first");
  EXPECT_EQ(keep.GetTerms().front().m_price, 2);
  EXPECT_EQ(keep.GetTerms().front().m_relevancy, 90);
}

TEST(ResultModel, SortsTermsAndDefinitions) {
  BXMLResult r(nullptr, kResultTranslation);
  Add(r, "a", "x", 0, 0, Properties({{3, "\x09"}}));
  Add(r, "b", "x", 0, 1);
  Add(r, "c", "x", 0, 1, {}, 0, true);
  Add(r, "d", "1");
  Add(r, "d", "2");
  Add(r, "d", "3");
  Add(r, "e", "f5", 0, 0, Properties({{3, "\x05"}}));
  Add(r, "e", "f0", 0, 0, Properties({{3, "\x00"}}));
  Add(r, "e", "f9", 0, 0, Properties({{3, "\x09"}}));
  r.SortResults();
  // Span first, then the own source word, then frequency, then text.
  EXPECT_EQ(TermTexts(r), (std::vector<std::string>{"c", "b", "a", "e", "d"}));
  std::vector<std::string> d;
  std::vector<std::string> e;
  // Definitions of a, b and c also land in d, which accounts for the three "x" before its own
  // texts.
  for (const Term& t : r.GetTerms()) {
    for (const Definition& def : t.m_definitions) {
      (t.m_text == L"d" ? d : t.m_text == L"e" ? e : d).push_back(Utf8FromWide(def.m_text));
    }
  }
  // Equal frequencies come out in the reverse of their order.
  EXPECT_EQ(d, (std::vector<std::string>{"x", "x", "x", "3", "2", "1"}));
  EXPECT_EQ(e, (std::vector<std::string>{"f9", "f5", "f0"}));
}

TEST(ResultModel, CorrectionOrderThresholdAndCommit) {
  struct Case {
    std::vector<std::pair<int, int>> priceRelevancy;
    std::vector<std::string> kept;
  };
  // The score is price × 200 / (100 + relevancy): 6 × 200 / 200 = 6.0, 4 × 200 / 100 = 8.0 and 10
  // × 200 / 150 = 13.333. The ten equal candidates each score 6.667, so there the limit on their
  // number decides.
  const Case cases[] = {
      // 6.0 and 8.0 stay under 9.0; 13.333 goes.
      {{{6, 100}, {4, 0}, {10, 50}}, {"t0", "t1"}},
      // Equal scores: the first seven in sorted (committed) order.
      {std::vector<std::pair<int, int>>(10, {5, 50}), {"t0", "t1", "t2", "t3", "t4", "t5", "t6"}},
  };
  for (const Case& c : cases) {
    BXMLResult r(nullptr, kResultCorrections);
    CorrectionResultsIndices indices;
    for (size_t i = 0; i < c.priceRelevancy.size(); ++i) {
      // This only queues a candidate; its position in the array is the index that
      // CommitCorrections takes.
      ASSERT_EQ(r.AddCorrection(nullptr, WideFromUtf8("t" + std::to_string(i)), L"d", L"s", {}, c.priceRelevancy[i].first,
                                c.priceRelevancy[i].second, false),
                0);
      indices.push_back(static_cast<int32_t>(i));
    }
    ASSERT_EQ(r.CommitCorrections(indices), 0);
    r.SortCorrections();
    r.ReduceCorrectionsByThreshold();
    EXPECT_EQ(TermTexts(r), c.kept);
  }

  BXMLResult r(nullptr, kResultTranslation);
  EXPECT_EQ(r.AddCorrection(nullptr, L"bad", L"d", L"s", {}, -1, 0, false), ResultModelCodes::kInvalidPrice);
  EXPECT_EQ(r.GetCorrectionsArraySize(), 0);
  // Committing nothing succeeds and leaves the result type alone, whereas a commit that fails
  // midway has already switched it to corrections, as checked further down.
  EXPECT_EQ(r.CommitCorrections({}), 0);
  EXPECT_EQ(r.GetResultType(), kResultTranslation);
  for (int i = 0; i < 3; ++i) {
    r.AddCorrection(nullptr, WideFromUtf8("c" + std::to_string(i)), L"d", L"s", {}, 1, 0, false);
  }
  EXPECT_EQ(r.GetCorrectionsElement(3), nullptr);
  EXPECT_EQ(r.GetCorrectionsElement(-1), nullptr);
  // The setter does not check the price, so a negative one can reach the commit, which has to test
  // it again.
  r.GetCorrectionsElement(2)->SetCorrectionPrice(-5);
  // Index 0 is committed, 5 lies beyond the three candidates and ends the run, and 1 is not
  // reached.
  EXPECT_EQ(r.CommitCorrections({0, 5, 1}), ResultModelCodes::kInvalidIndex);
  EXPECT_EQ(TermTexts(r), (std::vector<std::string>{"c0"}));
  EXPECT_EQ(r.GetResultType(), kResultCorrections);
  // Candidates stay in the array after a commit, so the old indices still hold: 1 is added, then 2
  // fails on its price of -5.
  EXPECT_EQ(r.CommitCorrections({1, 2}), ResultModelCodes::kInvalidPrice);
  EXPECT_EQ(TermTexts(r), (std::vector<std::string>{"c0", "c1"}));
  // Committed corrections carry their keyword.
  WString xml;
  r.GetXML(xml);
  EXPECT_NE(Utf8FromWide(xml).find("tvo:KeyWord='c0'"), std::string::npos);
  EXPECT_TRUE(ParsesAsXML(xml, false));
  std::ostringstream dump;
  r.DumpCorrectionsInfo(dump);
  // The combined price is 1 × 200 / (100 + 0) = 2.000.
  EXPECT_NE(dump.str().find("Term: c0        ,  Corrections Price =   1,  Relevancy =   0,  Combined Price = 2.000"),
            std::string::npos)
      << dump.str();
}

TEST(ResultModel, PartsOfSpeechAcrossGlossaries) {
  struct Case {
    int pos1, language1, pos2, language2;
    bool match;
  };
  // One row passes the language 0 side first, since the match must not depend on argument order.
  // The last two rows are not a 14 and 0 pair and are decided by equality.
  const Case cases[] = {
      {62, 14, 48, 0, true}, {62, 14, 49, 0, true}, {64, 14, 48, 0, true}, {64, 14, 49, 0, false},
      {49, 0, 62, 14, true}, {50, 14, 50, 0, true}, {50, 1, 51, 2, false}, {50, 1, 50, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchPOS(c.pos1, c.language1, c.pos2, c.language2), c.match)
        << c.pos1 << "/" << c.language1 << " " << c.pos2 << "/" << c.language2;
  }
}

TEST(ResultModel, OrderOneIsTheAscendingOrderReadBackwards) {
  struct Item {
    int key;
    int tag;
  };
  struct Extractor : IndexExtractor<Item, int> {
    int GetItemIndex(const Item& i) const override { return i.key; }
  };
  // The tag is the starting position, so it shows how equal keys are ordered. Ascending gives 1,
  // 3, 0, 2; reading that backwards gives 2, 0, 3, 1, where a stable descending sort would give 0,
  // 2, 1, 3.
  std::list<Item> items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}};
  SortContainerByIndexExtractor(items, Extractor(), kOrderAscending);
  std::vector<int> tags;
  for (const Item& i : items) {
    tags.push_back(i.tag);
  }
  EXPECT_EQ(tags, (std::vector<int>{1, 3, 0, 2}));
  items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}};
  SortContainerByIndexExtractor(items, Extractor(), kOrderAscendingReversed);
  tags.clear();
  for (const Item& i : items) {
    tags.push_back(i.tag);
  }
  EXPECT_EQ(tags, (std::vector<int>{2, 0, 3, 1}));
}

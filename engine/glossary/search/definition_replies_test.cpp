// The definitions an installed glossary keeps in their reply form: replies
// with them kept must be byte for byte the replies made afresh, on the
// first request and on every later one, from one thread or many.
#include "engine/glossary/search/definition_replies.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using search_test::SAttached;
using search_test::WriteFixture;

namespace {

// FreeDict English-German entries as the converter writes them: word
// links, notes in angle quotes, phonetics, escaped ampersands, German and
// other letters beyond ASCII; a file of the same form the bench reads whole.
STVDFixture FreeDictSampleFixture() {
  STVDFixture f;
  f.properties[1] = "FreeDict English-German sample";
  f.properties[7] = std::string("\x00", 1);
  f.properties[8] = std::string("\x06", 1);
  f.properties[17] = std::string("\x00\x00\x00\x00", 4);
  f.properties[26] = "U";
  f.properties[27] = "U";
  f.properties[55] = "FreeDict!eng-deu!sample";
  CSimilarCharactersMatch folding;
  folding.SetInputType(253, 0);
  f.fold = [folding](const std::string& bytes) { return folding.FoldBytes(bytes); };
  const std::pair<const char*, std::vector<const char*>> entries[] = {
      {"A", {"<tvo:ipa>/\xCB\x88" "e\xC9\xAA/</tvo:ipa> A \xE2\x9F\xA8neut\xE2\x9F\xA9, Ais \xE2\x9F\xA8neut\xE2\x9F\xA9 [mus.]"
             " Synonyms: <a href=\"tvword://A sharp\">A sharp</a>, <a href=\"tvword://A flat\">A flat</a>"}},
      {"house", {"Haus \xE2\x9F\xA8neut\xE2\x9F\xA9; Geb\xC3\xA4ude \xE2\x9F\xA8neut\xE2\x9F\xA9",
                 "  Hausen  ", "see: <a href=\"tvword://house of worship\">house of worship</a>"}},
      {"house of worship", {"Gotteshaus \xE2\x9F\xA8neut\xE2\x9F\xA9; Andachtsst\xC3\xA4tte"}},
      {"street", {"Stra\xC3\x9F" "e \xE2\x9F\xA8" "fem\xE2\x9F\xA9 &amp; Weg", "<a href=\"http://example.org/?a=1&amp;b=2\">web</a>"}},
      {"rock 'n' roll", {"Rock 'n' Roll \xE2\x9F\xA8" "m\xE2\x9F\xA9 <a href=\"tvword://it's\" title=\"it's &quot;so&quot;\">it's</a>"}},
      {"clef", {"Notenschl\xC3\xBCssel \xF0\x9D\x84\x9E \xE2\x9F\xA8" "m\xE2\x9F\xA9 &lt;mus.&gt;"}},
      {"ere", {"</a> bevor <b>ehe</b> <tvo:ipa/> \xE4\xB8\xAD\xE6\x96\x87"}},
  };
  for (const auto& [word, definitions] : entries) {
    STVDFixtureTerm term;
    term.text = word;
    for (const char* d : definitions) {
      term.definitions.push_back({d, "", std::nullopt});
    }
    f.terms.push_back(std::move(term));
  }
  return f;
}

const std::vector<std::pair<std::string, int>>& SampleClicks() {
  static const std::vector<std::pair<std::string, int>> clicks = {
      {"A", 0},      {"two houses of worship", 6}, {"house", 2}, {"the street", 5}, {"rock 'n' roll", 1},
      {"clef", 0},   {"ere", 1},                   {"nothing", 0}, {"streets", 3},  {"house of worship", 9},
  };
  return clicks;
}

// Every reply of the sample: the result XML of each click, then the short
// forms of the corrections.
std::string SampleReplies(CGlossarySearch& search) {
  std::string all;
  for (const auto& [line, click] : SampleClicks()) {
    for (const bool summary : {false, true}) {
      BXMLResult result(search.GetContext(), kResultTranslation);
      const int code = search.GetTranslations(WideFromUtf8(line), click, false, summary, result, nullptr);
      result.SortResults();
      TVO::BaseString<wchar_t> xml;
      result.GetXML(xml);
      all += std::to_string(code) + " " + Utf8FromWide(xml) + "\n";
    }
  }
  return all;
}

}  // namespace

TEST(DefinitionReplies, KeptRepliesAreTheRepliesMadeAfresh) {
  const std::string path = WriteFixture(FreeDictSampleFixture(), "replies.tvd");
  SAttached fresh(path);
  SAttached kept(path);
  ASSERT_EQ(fresh.result, 0);
  ASSERT_EQ(kept.result, 0);
  fresh.installed->GetDefinitionReplies().SetBudget(0);
  const std::string expected = SampleReplies(fresh.search);
  EXPECT_NE(expected.find("Stra\xC3\x9F" "e"), std::string::npos) << expected;
  EXPECT_NE(expected.find("tvo:TvWord"), std::string::npos) << expected;
  EXPECT_EQ(fresh.installed->GetDefinitionReplies().GetHeldBytes(), 0u);
  // Cold, then served from what was kept.
  EXPECT_EQ(SampleReplies(kept.search), expected);
  EXPECT_GT(kept.installed->GetDefinitionReplies().GetHeldBytes(), 0u);
  EXPECT_EQ(SampleReplies(kept.search), expected);
  // A store too small for most definitions keeps some and drops others
  // as it fills: still the same replies.
  kept.installed->GetDefinitionReplies().SetBudget(64 * 2 * 500);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(SampleReplies(kept.search), expected) << round;
  }
  EXPECT_LE(kept.installed->GetDefinitionReplies().GetHeldBytes(), 64u * 2 * 500);
}

TEST(DefinitionReplies, BoundedAndKeyedByRecordAndForm) {
  CDefinitionReplies replies(64 * 2 * 1000);
  CDefinitionReplies::SReply reply;
  const TVO::BaseString<wchar_t> plain(L"plain \x1D11E"), xml(std::wstring(L"<xml>\0</xml>", 12));
  ASSERT_TRUE(CDefinitionReplies::Pack(plain, &xml, reply));
  reply.properties = std::string("\x50\x01\x01" "2", 4);
  replies.Keep(100, 1, reply);
  TVO::BaseString<wchar_t> plainBack, xmlBack;
  std::string properties;
  ASSERT_TRUE(replies.Find(100, 1, plainBack, &xmlBack, properties));
  EXPECT_EQ(plainBack, plain);
  EXPECT_EQ(xmlBack, xml);
  EXPECT_EQ(properties, reply.properties);
  EXPECT_FALSE(replies.Find(100, 2, plainBack, &xmlBack, properties));  // another form
  EXPECT_FALSE(replies.Find(100, 1, plainBack, nullptr, properties));   // plain alone
  EXPECT_FALSE(replies.Find(101, 1, plainBack, &xmlBack, properties));
  // Text that would not read back the same is not packed.
  CDefinitionReplies::SReply refused;
  EXPECT_FALSE(CDefinitionReplies::Pack(TVO::BaseString<wchar_t>(L"a\xD800"), nullptr, refused));
  const TVO::BaseString<wchar_t> beyond(std::wstring(1, static_cast<wchar_t>(0x110000)));
  EXPECT_FALSE(CDefinitionReplies::Pack(plain, &beyond, refused));
  // Many replies: the store never holds more than its bound, and the last
  // ones kept are found.
  for (uint64_t offset = 0; offset < 5000; ++offset) {
    replies.Keep(offset * 37, 1, reply);
  }
  EXPECT_LE(replies.GetHeldBytes(), replies.GetBudget());
  EXPECT_TRUE(replies.Find(4999 * 37, 1, plainBack, &xmlBack, properties));
  // One reply larger than a shard's share is not kept.
  CDefinitionReplies::SReply large = reply;
  large.xml.assign(4000, 'x');
  replies.Keep(7, 3, large);
  EXPECT_FALSE(replies.Find(7, 3, plainBack, &xmlBack, properties));
  // What all stores hold is counted, and given back when a store goes.
  const size_t before = CDefinitionReplies::GetProcessHeldBytes();
  EXPECT_GE(before, replies.GetHeldBytes());
  {
    CDefinitionReplies other;
    other.Keep(1, 1, reply);
    EXPECT_EQ(CDefinitionReplies::GetProcessHeldBytes(), before + other.GetHeldBytes());
  }
  EXPECT_EQ(CDefinitionReplies::GetProcessHeldBytes(), before);
  const size_t held = replies.GetHeldBytes();
  replies.SetBudget(0);
  EXPECT_EQ(CDefinitionReplies::GetProcessHeldBytes(), before - held);
  EXPECT_EQ(replies.GetHeldBytes(), 0u);
}

// Requests from many threads over one installed glossary (searches of
// their own, one store): every thread's replies are the one-thread replies.
TEST(DefinitionReplies, ThreadsShareOneStoreAndGetTheSameReplies) {
  const std::string path = WriteFixture(FreeDictSampleFixture(), "replies_threads.tvd");
  SAttached first(path);
  ASSERT_EQ(first.result, 0);
  first.installed->GetDefinitionReplies().SetBudget(0);
  const std::string expected = SampleReplies(first.search);
  first.installed->GetDefinitionReplies().SetBudget(64 * 2 * 400);
  constexpr int kThreads = 8;
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CSimpleTransContext context;
      CGlossarySearch search;
      if (AttachGlossarySearch(first.installed, search, &context) != 0) {
        return;
      }
      // The first reply that differs is the one kept for the report.
      std::string& mine = got[static_cast<size_t>(t)];
      for (int round = 0; round < 3; ++round) {
        const std::string replies = SampleReplies(search);
        if (round == 0 || mine == expected) {
          mine = replies;
        }
      }
      search.Detach();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[static_cast<size_t>(t)], expected) << t;
  }
}

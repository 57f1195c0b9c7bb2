/*
 * Checks how a piece of configuration text becomes a filled TVSInitParams. Each parsing test hands
 * XML to Parse, which wraps it in the configuration element, reads it with SetInitialParameters
 * and returns the result code, the record and the log levels together. The tests then compare
 * defaults, range limits, name lookups, the CSCACHESIZE override and the order in which lists and
 * log levels are read. The last test needs no configuration and exercises the address and code
 * matching directly. The environment variable is process-wide state, so it is set through a scoped
 * object that puts the old value back.
 */
#include "engine/server/core/init_params.h"

#include "engine/foundation/log/log_system.h"
#include "engine/registry/server_reg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Trees are given up through Release and not through delete, so a plain unique_ptr would end them
// the wrong way.
struct STreeDeleter {
  void operator()(IBServerReg* tree) const { tree->Release(); }
};
using Tree = std::unique_ptr<IBServerReg, STreeDeleter>;

// The configuration element of a configuration text made of body, parsed
// against the built-in names schema.
class CConfig {
public:
  explicit CConfig(const std::string& body) {
    // The names tree has to exist before the parse below, because from_xml resolves the element
    // names against it.
    m_names.reset(BuildEmbeddedNamesTree());
    const std::string text = "<ROOT><DOM_ROOT><CSI_ContentServerConfig>" + body +
                             "</CSI_ContentServerConfig></DOM_ROOT></ROOT>";
    int consumed = 0;
    int line = 0;
    m_tree.reset(GetSR()->from_xml(text.c_str(), &consumed, m_names.get(), &line));
  }
  // Parse uses the returned node without releasing it and only while its CConfig is alive, because
  // the tree behind it goes when m_tree is destroyed.
  IBServerReg* Node() const { return m_tree->open(10006, 12); }

private:
  // Declared before m_tree so that it is destroyed after it: the parsed tree is released while the
  // names it was parsed against still exist.
  Tree m_names;
  Tree m_tree;
};

struct SParsed {
  int result;
  TVSInitParams params;
  uint16_t levels[kLogCategoryCount];
};

// Runs one configuration through SetInitialParameters. The host is null, so no
// document-translation reference comes from it. The caller's own level table is passed, which
// keeps the outcome independent of whether the process log is open.
std::unique_ptr<SParsed> Parse(const std::string& body) {
  auto parsed = std::make_unique<SParsed>();
  // The 7 is a marker: a test that still finds it knows that the reader did not write that
  // category.
  std::fill(std::begin(parsed->levels), std::end(parsed->levels), uint16_t{7});
  CConfig config(body);
  EXPECT_TRUE(config.Node()->ok()) << body;
  parsed->result = parsed->params.SetInitialParameters(config.Node(), nullptr, parsed->levels);
  return parsed;
}

// Sets an environment variable for one scope. The destructor restores the earlier value, or
// removes the variable when there was none, so one table row does not leak into the next. The name
// is kept as a pointer and must outlive the object.
class CScopedVariable {
public:
  CScopedVariable(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv runs, since setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value, 1);
  }
  ~CScopedVariable() {
    if (m_old.empty()) unsetenv(m_name);
    else setenv(m_name, m_old.c_str(), 1);
  }

private:
  const char* m_name;
  std::string m_old;
};

TEST(InitParams, AnEmptyConfigurationHoldsEveryDefault) {
  const auto p = Parse("");
  ASSERT_EQ(p->result, 0);
  const TVSInitParams& params = p->params;
  EXPECT_FALSE(params.sharedGlossaryFolder);
  EXPECT_TRUE(params.glossariesFolder.empty());
  // The installation folder falls back to the glossaries folder. Both are empty here; the list
  // test below shows the same fallback with "/g/".
  EXPECT_EQ(params.installationTemporaryFolder, params.glossariesFolder);
  for (CachePriority priority : params.m_cpCachePriorities) EXPECT_EQ(priority, kCachePriorityTry);
  EXPECT_EQ(params.initialVersion.GetNormalized(), 0);
  EXPECT_FALSE(params.initialVersionConfigured);
  // An absent version and a version of 0 normalise alike, so the separate flag is what tells them
  // apart.
  EXPECT_TRUE(Parse("<CSI_InitialVersion>\"8.0.1\"</CSI_InitialVersion>")->params.initialVersionConfigured);
  EXPECT_EQ(params.m_iMaxCacheSize, 0);
  EXPECT_FALSE(params.fileServerPresent);
  EXPECT_TRUE(params.campaignGlossary.entries.empty());
  EXPECT_TRUE(params.allowedLanguagesByCountry.empty());
  // The message-log group is absent: the levels are left as they were.
  for (uint16_t level : p->levels) EXPECT_EQ(level, 7);
}

// Numbers outside their range give kSanityCheckFailedCode, while unknown names give
// kInvalidConfigurationValueCode. The rows sit on the edges: 99.9 passes and 100 fails, a cache
// size of 0 passes and -1 fails. "MAXIMAL" passes because level names are compared without regard
// to case.
TEST(InitParams, ValuesOutOfRangeOrUnknownStopTheStart) {
  const struct {
    const char* body;
    int result;
  } cases[] = {
      {"<CSI_InitialVersion>\"99.9\"</CSI_InitialVersion>", 0},
      {"<CSI_InitialVersion>\"100\"</CSI_InitialVersion>", kSanityCheckFailedCode},
      {"<CSI_InitialVersion>\"-1.2\"</CSI_InitialVersion>", kSanityCheckFailedCode},
      {"<CSI_CacheConfiguration><CSI_MaxCacheSize>0</CSI_MaxCacheSize></CSI_CacheConfiguration>", 0},
      {"<CSI_CacheConfiguration><CSI_MaxCacheSize>-1</CSI_MaxCacheSize></CSI_CacheConfiguration>",
       kSanityCheckFailedCode},
      {"<CSI_CacheConfiguration><CSI_InitialCacheSizePerGlossary>-5</CSI_InitialCacheSizePerGlossary>"
       "</CSI_CacheConfiguration>",
       kSanityCheckFailedCode},
      {"<CSI_CacheConfiguration><CSI_CachePriorityForTVDRecordList><CSI_CachePriorityForTVDRecord>\"never\""
       "</CSI_CachePriorityForTVDRecord></CSI_CachePriorityForTVDRecordList></CSI_CacheConfiguration>",
       kInvalidConfigurationValueCode},
      {"<CSI_MessageLog><CSI_ServerLogLevel>\"verbose\"</CSI_ServerLogLevel></CSI_MessageLog>",
       kInvalidConfigurationValueCode},
      {"<CSI_MessageLog><CSI_ServerLogLevel>\"MAXIMAL\"</CSI_ServerLogLevel></CSI_MessageLog>", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.body)->result, c.result) << c.body;
  }
}

TEST(InitParams, CachePrioritiesAreReadForTheFirstSixteenRecords) {
  std::string list;
  for (int i = 0; i < 17; ++i) {
    // Entry 16 is the seventeenth and carries an unknown name. Reading it would fail the start, so
    // a result of 0 shows that the reader stops after kTVDRecordCount entries. The mixed spellings
    // show that case is ignored.
    const char* name = i == 0 ? "Always" : i == 1 ? "NONE" : i == 16 ? "bogus" : "try";
    list += std::string("<CSI_CachePriorityForTVDRecord>\"") + name + "\"</CSI_CachePriorityForTVDRecord>";
  }
  const auto p = Parse("<CSI_CacheConfiguration><CSI_CachePriorityForTVDRecordList>" + list +
                       "</CSI_CachePriorityForTVDRecordList></CSI_CacheConfiguration>");
  ASSERT_EQ(p->result, 0);
  EXPECT_EQ(p->params.m_cpCachePriorities[0], kCachePriorityAlways);
  EXPECT_EQ(p->params.m_cpCachePriorities[1], kCachePriorityNone);
  EXPECT_EQ(p->params.m_cpCachePriorities[15], kCachePriorityTry);
}

// Levels are written as they are read and are not rolled back on a failure. The glossary-files
// level is already stored when the cache level fails, and the server level after it keeps its
// marker. The general level is absent from the text and would otherwise have become maximal, so
// its marker shows that it too comes after the failure.
TEST(InitParams, AnInvalidLogLevelKeepsTheLevelsSetBeforeIt) {
  const auto p = Parse(
      "<CSI_MessageLog><CSI_GlossaryFilesLogLevel>\"minimal\"</CSI_GlossaryFilesLogLevel>"
      "<CSI_CacheLogLevel>\"verbose\"</CSI_CacheLogLevel><CSI_ServerLogLevel>\"none\"</CSI_ServerLogLevel>"
      "</CSI_MessageLog>");
  EXPECT_EQ(p->result, kInvalidConfigurationValueCode);
  EXPECT_EQ(p->levels[11], kLogLevelMinimal);
  EXPECT_EQ(p->levels[8], 7);   // the cache level itself
  EXPECT_EQ(p->levels[6], 7);   // server, read after it
  EXPECT_EQ(p->levels[1], 7);   // general
  const auto ok = Parse("<CSI_MessageLog><CSI_GeneralLogLevel>\"MEDIUM\"</CSI_GeneralLogLevel></CSI_MessageLog>");
  ASSERT_EQ(ok->result, 0);
  EXPECT_EQ(ok->levels[1], kLogLevelMedium);
  EXPECT_EQ(ok->levels[11], kLogLevelMaximal);  // absent elements read as empty: maximal
}

// The value must read as "2^" followed by a plain exponent. 2^20 gives 1048576, 2^62 is cut to the
// bound, and malformed text or the exponent 64 leaves the configured 1000. The bound depends on
// the machine, so the 2^32 row takes the smaller of 4294967296 and the bound.
TEST(InitParams, TheCacheSizeVariableOverridesWithinHalfThePhysicalMemory) {
  const char* body = "<CSI_CacheConfiguration><CSI_MaxCacheSize>1000</CSI_MaxCacheSize></CSI_CacheConfiguration>";
  const int64_t bound = TVSInitParams::MaximumCacheOverride();
  const struct {
    const char* value;
    int64_t expected;
  } cases[] = {
      {"2^20", 1048576},
      {"2^32", std::min<int64_t>(int64_t{1} << 32, bound)},
      {"2^62", bound},
      {"2^64", 1000},
      {"2^", 1000},
      {"4^2", 1000},
      {"2^-1", 1000},
      {"2^1x", 1000},
  };
  for (const auto& c : cases) {
    // Must be set before Parse, because the override is read while the parameters are being
    // filled.
    CScopedVariable variable("CSCACHESIZE", c.value);
    const auto p = Parse(body);
    ASSERT_EQ(p->result, 0) << c.value;
    EXPECT_EQ(p->params.m_iMaxCacheSize, c.expected) << c.value;
  }
}

TEST(InitParams, ListsMapsAndCampaignsAreReadInOrder) {
  const auto p = Parse(
      "<CSI_GlossariesFolder>\"/g/\"</CSI_GlossariesFolder>"
      "<CSI_TermIndexing><CSI_GlossariesOrderList>"
      "<CSI_GlossariesOrder>\"b\"</CSI_GlossariesOrder><CSI_GlossariesOrder>\"a\"</CSI_GlossariesOrder>"
      "<CSI_GlossariesOrder>\"b\"</CSI_GlossariesOrder></CSI_GlossariesOrderList>"
      "<CSI_GlossariesCrossPairsList>"
      "<CSI_GlossariesCrossPairs><CSI_GlossURI>\"u\"</CSI_GlossURI><CSI_CrossURI>\"x1\"</CSI_CrossURI>"
      "</CSI_GlossariesCrossPairs>"
      "<CSI_GlossariesCrossPairs><CSI_GlossURI>\"u\"</CSI_GlossURI><CSI_CrossURI>\"x2\"</CSI_CrossURI>"
      "</CSI_GlossariesCrossPairs></CSI_GlossariesCrossPairsList></CSI_TermIndexing>"
      "<CSI_FreeOnlineAllowedLanguagesList>"
      "<CSI_FreeOnlineAllowedLanguages><CSI_AllowedCountry>\"FR\"</CSI_AllowedCountry>"
      "<CSI_AllowedTargetLanguageList><CSI_AllowedTargetLanguage><CSI_LanguageName>\"Klingon\""
      "</CSI_LanguageName></CSI_AllowedTargetLanguage></CSI_AllowedTargetLanguageList>"
      "</CSI_FreeOnlineAllowedLanguages>"
      "<CSI_FreeOnlineAllowedLanguages><CSI_AllowedCountry>\"DE\"</CSI_AllowedCountry>"
      "<CSI_AllowedTargetLanguageList><CSI_AllowedTargetLanguage><CSI_LanguageName>\"English\""
      "</CSI_LanguageName></CSI_AllowedTargetLanguage></CSI_AllowedTargetLanguageList>"
      "</CSI_FreeOnlineAllowedLanguages></CSI_FreeOnlineAllowedLanguagesList>"
      "<CSI_CampaignGlossary><CSI_GlossaryURI>\"c\"</CSI_GlossaryURI><CSI_CampaignList>"
      "<CSI_Campaign><CSI_CampaignTerm>\" sale%0A\"</CSI_CampaignTerm><CSI_MinClientVersion>7"
      "</CSI_MinClientVersion><CSI_MaxClientVersion>3</CSI_MaxClientVersion></CSI_Campaign>"
      "<CSI_Campaign><CSI_CampaignTerm>\"x\"</CSI_CampaignTerm></CSI_Campaign>"
      "</CSI_CampaignList></CSI_CampaignGlossary>");
  ASSERT_EQ(p->result, 0);
  const TVSInitParams& params = p->params;
  EXPECT_EQ(params.installationTemporaryFolder, L"/g/");
  // The order list keeps its duplicates: "b", "a", "b" stay three entries, unlike a set.
  ASSERT_EQ(params.glossaryOrder.size(), 3u);
  EXPECT_EQ(params.glossaryOrder[1], "a");
  // Two pairs share the key "u"; the later one replaces the earlier, so "x2" remains.
  EXPECT_EQ(params.crossPairs.at("u"), "x2");
  // The only language listed for FR is unknown, and such a country gets no entry at all instead of
  // an empty list.
  EXPECT_EQ(params.allowedLanguagesByCountry.count(L"FR"), 0u);
  ASSERT_EQ(params.allowedLanguagesByCountry.count(L"DE"), 1u);
  EXPECT_EQ(params.allowedLanguagesByCountry.at(L"DE"), std::vector<int>{0});
  ASSERT_EQ(params.campaignGlossary.entries.size(), 2u);
  // The leading blank and the escaped line feed of " sale%0A" are gone from the stored term.
  EXPECT_EQ(params.campaignGlossary.entries[0].term, L"sale");
  // The text gives a minimum of 7 and a maximum of 3. The reader swaps a reversed range, so the
  // entry covers 3 to 7; a campaign without versions keeps -1 for both.
  EXPECT_EQ(params.campaignGlossary.entries[0].minClientVersion, 3);
  EXPECT_EQ(params.campaignGlossary.entries[0].maxClientVersion, 7);
  EXPECT_EQ(params.campaignGlossary.entries[1].minClientVersion, -1);
  EXPECT_EQ(params.campaignGlossary.entries[1].maxClientVersion, -1);
}

TEST(InitParams, AllowedEntriesMatchAddressPatternAndExactCode) {
  const struct {
    const char* pattern;
    const char* address;
    const char* code;
    bool valid;
  } cases[] = {
      {"*", "1.2.3.4", "Key", true},        {"*", "1.2.3.4", "key", false},    {"*", "", "Key", true},
      {"10.1.*", "10.1.7.7", "Key", true},  {"10.1.*", "10.1.X", "Key", true}, {"10.1.*", "10.2.1.1", "Key", false},
      {"10.1.*", "10.1", "Key", false},     {"10.1.2.3", "10.1.2.3", "Key", true},
      {"10.1.2.3", "10.1.2.30", "Key", false}, {"host.EXAMPLE", "HOST.example", "Key", true},
      {"*", "1.2.3.4", "Ke", false},        {"*", "1.2.3.4", "Keyy", false},
  };
  for (const auto& c : cases) {
    const SLiteClientTextTranslationAllowedEntry entry(c.pattern, "Key");
    EXPECT_EQ(entry.IsValid(c.address, c.code), c.valid) << c.pattern << " " << c.address << " " << c.code;
  }
}

}  // namespace

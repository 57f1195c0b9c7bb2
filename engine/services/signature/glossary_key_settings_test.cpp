/*
 * Sets the glossary key settings and reads them back as text, as records and through the trust
 * check. The settings are shared and outlive a single test, so the fixture puts the defaults back
 * after each one. Keys become records through PublicKeyRecordFromText and text again through
 * PublicKeyRecordToText, so each conversion is checked with the help of the other.
 */
#include "engine/services/signature/glossary_key_settings.h"

#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TVO {
namespace {

class GlossaryKeySettingsTest : public testing::Test {
 protected:
  void TearDown() override {
    // The setters return false for a text they refuse, so a failed reset is reported here and not
    // by a later test.
    ASSERT_TRUE(SetGlossaryVersion0PublicKey(kDefaultStampPublicKey));
    ASSERT_TRUE(SetTrustedGlossaryKeys({kDefaultStampPublicKey}));
    ClearGlossaryPrivateKey();
  }
};

std::vector<unsigned char> Record(const std::string& text) {
  std::vector<unsigned char> record;
  // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(PublicKeyRecordFromText(text, record)) << text;
  return record;
}

TEST_F(GlossaryKeySettingsTest, DefaultsAreTheProjectKeyAndNoPrivateKey) {
  EXPECT_EQ(GetGlossaryVersion0PublicKey(), kDefaultStampPublicKey);
  EXPECT_EQ(GetTrustedGlossaryKeys(), std::vector<std::string>{kDefaultStampPublicKey});
  CPrivateKeyRecord record;
  EXPECT_FALSE(GetGlossaryPrivateKeyRecord(record));
  EXPECT_TRUE(record.empty());
}

TEST_F(GlossaryKeySettingsTest, Version0RecordHas32KeyBytesEvenWithALeadingZeroWord) {
  // A key whose top word is zero still fills 32 bytes behind the length byte.
  std::vector<unsigned char> record = GetGlossaryVersion0PublicKeyRecord();
  ASSERT_EQ(record.size(), 33u);
  EXPECT_EQ(record[0], 32);
  EXPECT_EQ(PublicKeyRecordToText(record.data(), record.size()), kDefaultStampPublicKey);
  ASSERT_TRUE(SetGlossaryVersion0PublicKey(TestKeys::kTestOnlyPublicKey));
  record = GetGlossaryVersion0PublicKeyRecord();
  ASSERT_EQ(record.size(), 33u);
  EXPECT_EQ(PublicKeyRecordToText(record.data(), record.size()), TestKeys::kTestOnlyPublicKey);
}

TEST_F(GlossaryKeySettingsTest, TextsThatAreNoKeysLeaveTheSettingsAlone) {
  // No digits, letters outside hexadecimal, 65 digits where 64 is the limit, and the number zero.
  for (const std::string& bad : std::vector<std::string>{"", "xyz", std::string(65, 'a'), "0"}) {
    EXPECT_FALSE(SetGlossaryVersion0PublicKey(bad)) << bad;
    // The good key stands first: a setter that stored the keys one by one would leave a changed
    // list and fail the check below.
    EXPECT_FALSE(SetTrustedGlossaryKeys({TestKeys::kTestOnlyPublicKey, bad})) << bad;
  }
  EXPECT_EQ(GetGlossaryVersion0PublicKey(), kDefaultStampPublicKey);
  EXPECT_EQ(GetTrustedGlossaryKeys(), std::vector<std::string>{kDefaultStampPublicKey});
  // Empty, 256 bytes where 255 is the limit, and a NUL inside; the explicit length 3 keeps the
  // bytes behind the NUL.
  for (const std::string& bad : {std::string(), std::string(256, 'p'), std::string("a\0b", 3)}) {
    EXPECT_FALSE(SetGlossaryPrivateKeyPassPhrase(bad));
  }
}

TEST_F(GlossaryKeySettingsTest, TrustFollowsTheListAndRefusesMalformedRecords) {
  const std::vector<unsigned char> project = Record(kDefaultStampPublicKey);
  const std::vector<unsigned char> test = Record(TestKeys::kTestOnlyPublicKey);
  EXPECT_TRUE(IsTrustedGlossaryKey(project.data(), project.size()));
  EXPECT_FALSE(IsTrustedGlossaryKey(test.data(), test.size()));
  // The new list replaces the old one, so the project key loses its trust.
  ASSERT_TRUE(SetTrustedGlossaryKeys({TestKeys::kTestOnlyPublicKey}));
  EXPECT_TRUE(IsTrustedGlossaryKey(test.data(), test.size()));
  EXPECT_FALSE(IsTrustedGlossaryKey(project.data(), project.size()));
  // Cut short, odd length, empty: never trusted.
  EXPECT_FALSE(IsTrustedGlossaryKey(test.data(), test.size() - 1));
  std::vector<unsigned char> odd = test;
  // Whole 16-bit words give an even length byte, so one less makes it odd while every byte stays
  // readable.
  odd[0] = static_cast<unsigned char>(odd[0] - 1);
  EXPECT_FALSE(IsTrustedGlossaryKey(odd.data(), odd.size()));
  const unsigned char empty[1] = {0};
  EXPECT_FALSE(IsTrustedGlossaryKey(empty, 1));
  EXPECT_FALSE(IsTrustedGlossaryKey(nullptr, 0));
  ASSERT_TRUE(SetTrustedGlossaryKeys({}));
  EXPECT_FALSE(IsTrustedGlossaryKey(test.data(), test.size()));
}

TEST_F(GlossaryKeySettingsTest, PrivateKeyRecordIsThePassPhraseWithItsLength) {
  ASSERT_TRUE(SetGlossaryPrivateKeyPassPhrase(TestKeys::kTestOnlyPassPhrase));
  CPrivateKeyRecord record;
  ASSERT_TRUE(GetGlossaryPrivateKeyRecord(record));
  const std::string phrase = TestKeys::kTestOnlyPassPhrase;
  EXPECT_EQ(record.data()[0], phrase.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 1, phrase.size()), phrase);
  ClearGlossaryPrivateKey();
  // The record still holds the phrase from the first call, so this also shows that a failed get
  // empties it.
  EXPECT_FALSE(GetGlossaryPrivateKeyRecord(record));
  EXPECT_TRUE(record.empty());
}

}  // namespace
}  // namespace TVO

/*
 * Checks that versions parse from text and packed integers, print without the revision, and
 * convert and compare by their numeric parts.
 */
#include "engine/foundation/utils/version_number.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionNumber, ParsesTextAndPackedValues) {
  const struct {
    const wchar_t* text;
    int major, minor, build, revision;
    const wchar_t* shown;
  } texts[] = {
      {L"3", 3, 0, 0, 0, L"3.0"},
      {L"2.1.5", 2, 1, 5, 0, L"2.1.5"},
      {L"1.0.0.7", 1, 0, 0, 7, L"1.0"},
      {L"x1", 0, 0, 0, 0, L"0.0"},
  };
  for (const auto& c : texts) {
    const BLicVersion v(c.text);
    EXPECT_EQ(v.m_major, c.major) << c.text;
    EXPECT_EQ(v.m_minor, c.minor) << c.text;
    EXPECT_EQ(v.m_build, c.build) << c.text;
    EXPECT_EQ(v.m_revision, c.revision) << c.text;
    TVO::BaseString<wchar_t> shown;
    v.GetVersionString(shown);
    EXPECT_EQ(shown, c.shown);
  }
  const struct {
    int packed;
    const wchar_t* shown;
  } packed[] = {{10205, L"1.2.5"}, {105, L"10.5"}, {7, L"7.0"}};
  for (const auto& c : packed) {
    TVO::BaseString<wchar_t> shown;
    BLicVersion(c.packed).GetVersionString(shown);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(VersionNumber, IntegerFormsAndOrder) {
  EXPECT_EQ(BLicVersion(L"2.1").GetInt(), 21);
  // A major above 9 keeps its zero minor, giving 120; a plain 12 would unpack as 1.2.
  EXPECT_EQ(BLicVersion(L"12.0").GetInt(), 120);
  EXPECT_EQ(BLicVersion(L"1.10").GetInt(), 11000);
  EXPECT_EQ(BLicVersion(L"3").GetInt(), 3);
  EXPECT_EQ(BLicVersion(L"1.2.5").GetNormalized(), 10205);
  // Parts compare as numbers, so minor 10 is above minor 2 although "10" sorts first as text.
  EXPECT_TRUE(BLicVersion(L"1.2.5") < BLicVersion(L"1.10"));
  EXPECT_TRUE(BLicVersion(L"1.2.5.1") < BLicVersion(L"1.2.5.2"));
  EXPECT_FALSE(BLicVersion(L"2") < BLicVersion(L"1.9"));
}

}  // namespace

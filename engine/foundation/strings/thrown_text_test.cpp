#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Both kinds of thrown text come back as wide text (UTF-8 widened), and the
// sanitizer build reports the pointer if it is not freed.
TEST(ThrownText, NarrowAndWideTextIsTakenAndFreed) {
  try {
    throw new BString("caf\xC3\xA9 closed");
  } catch (...) {
    EXPECT_EQ(TakeThrownText(), TVO::BaseString<wchar_t>(L"caf\u00E9 closed"));
  }
  try {
    throw new BWString(L"wide failure");
  } catch (...) {
    EXPECT_EQ(TakeThrownText(), TVO::BaseString<wchar_t>(L"wide failure"));
  }
  try {
    throw static_cast<BString*>(nullptr);
  } catch (...) {
    EXPECT_TRUE(TakeThrownText().empty());
  }
  // Some readers throw the bare string classes.
  try {
    throw new TVO::BaseString<char>("r\xC3\xA8gle");
  } catch (...) {
    EXPECT_EQ(TakeThrownText(), TVO::BaseString<wchar_t>(L"r\u00E8gle"));
  }
  try {
    throw new TVO::BaseString<wchar_t>(L"bare wide");
  } catch (...) {
    EXPECT_EQ(TakeThrownText(), TVO::BaseString<wchar_t>(L"bare wide"));
  }
  // The throwing side formats wide and narrow arguments alike.
  try {
    ThrowFormattedText(L"File \"%ls\" failed: %hs (%d)", L"d\u00E9j\u00E0.tvd", "disk full", 28);
  } catch (...) {
    EXPECT_EQ(TakeThrownText(), TVO::BaseString<wchar_t>(L"File \"d\u00E9j\u00E0.tvd\" failed: disk full (28)"));
  }
}

TEST(ThrownText, OtherExceptionsLeaveAsTheyWereThrown) {
  bool passedThrough = false;
  try {
    try {
      throw std::runtime_error("not text");
    } catch (...) {
      TakeThrownText();
      ADD_FAILURE() << "a runtime_error was taken as text";
    }
  } catch (const std::runtime_error& e) {
    passedThrough = std::string(e.what()) == "not text";
  }
  EXPECT_TRUE(passedThrough);
}

}  // namespace

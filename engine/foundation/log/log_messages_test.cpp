/*
 * Checks the message catalogue and the formatter together, mostly through Message, which calls
 * GetMessageString with variadic arguments. Some tests inspect the table itself: its order, its
 * argument lists and the codes that must be present. Others compare complete texts, including the
 * substitutes and the lengths around the buffer limits. The last test formats the checked entries
 * with sample arguments made from their argument kinds, which ties the table's kinds to the
 * directives in its texts.
 */
#include "engine/foundation/log/log_messages.h"

#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <cstdarg>

namespace {

// Arguments pass through varargs without type checks, so a caller must give exactly the types that
// the code's message reads.
TVO::BaseString<wchar_t> Message(int code, ...) {
  va_list arguments;
  va_start(arguments, code);
  TVO::BaseString<wchar_t> text;
  GetMessageString(code, arguments, text);
  va_end(arguments);
  return text;
}

// Codes that the rest of the engine reports.
const unsigned kCodesInUse[] = {
#include "engine/foundation/log/testdata/codes_in_use.inc"
};

TEST(LogCatalogue, EveryCodeInUseHasAText) {
  for (unsigned code : kCodesInUse) {
    const SLogMessage* message = FindLogMessage(code);
    // ASSERT rather than EXPECT, because the next line dereferences the entry.
    ASSERT_NE(message, nullptr) << std::hex << code;
    EXPECT_NE(message->text[0], L'\0');
  }
}

TEST(LogCatalogue, TableIsOrderedAndWellFormed) {
  // Adding or removing a message means changing this number as well.
  ASSERT_EQ(kLogMessageCount, 678);
  int unchecked = 0;
  for (int i = 0; i < kLogMessageCount; ++i) {
    const SLogMessage& m = kLogMessages[i];
    if (i > 0) {
      // Strictly rising codes also rule out duplicates, of which FindLogMessage would find only
      // the first.
      EXPECT_LT(kLogMessages[i - 1].code, m.code);
    }
    // Must come before the next check: argumentTypes has five slots, so with four arguments the
    // closing -1 sits in the last one.
    ASSERT_LE(m.argumentCount, 4);
    EXPECT_EQ(m.argumentTypes[m.argumentCount], -1) << std::hex << m.code;
    EXPECT_LT(wcslen(m.text), 167u);
    unchecked += m.formatChecked ? 0 : 1;
  }
  // Exactly one entry may be unchecked, and the next line says which.
  EXPECT_EQ(unchecked, 1);
  EXPECT_FALSE(FindLogMessage(0xC0B600EBu)->formatChecked);
  // Category names: code k names category 0xAF + k.
  EXPECT_STREQ(FindLogMessage(0x01)->text, L"CSI");
  EXPECT_STREQ(FindLogMessage(0x12)->text, L"PluginDll");
  EXPECT_EQ(FindLogMessage(0x0F), nullptr);
}

TEST(LogCatalogue, FormatsMessagesAndSubstitutes) {
  EXPECT_EQ(Message(static_cast<int>(0xC0B1789Bu), L"x"), L"Cannot open log file: x");
  EXPECT_EQ(Message(static_cast<int>(0xC0B17892u), L"abc"), L"abc.");
  EXPECT_EQ(Message(static_cast<int>(0xC0FF0002u), 0x1f), L"Server request failed: Error 0x0000001f.");
  EXPECT_EQ(Message(static_cast<int>(0x40BB0058u), L"f", 7, 42),
            L"Reallocated cache blocks for file=f: Popularity=0007; Size=0000000042 bytes.");
  EXPECT_EQ(Message(static_cast<int>(0x80BB007Bu), L"u", 0xAB, 3), L"Glossary page request: uri=u initial=0x00AB page=3.");
  // Narrow text is UTF-8 whatever the locale.
  EXPECT_EQ(Message(static_cast<int>(0xC0B90024u), "h\xC3\xA9", 80),
            L"Initializing country detection. Server=h\u00E9 Port=80.");
  EXPECT_EQ(Message(0x12345678), L"Unknown message with id=0x12345678.");
  // The arguments are ignored here, because the entry's text is not formatted.
  EXPECT_EQ(Message(static_cast<int>(0xC0B600EBu), 1, L"x"), L"Incompatible format message with id=0xC0B600EB.");
  EXPECT_EQ(Message(static_cast<int>(0x40BA0009u), L""), L"Message too long with id=0x40BA0009 len=0.");
  const std::wstring huge(12000, L'a');
  EXPECT_EQ(Message(static_cast<int>(0x40BA0009u), huge.c_str()), L"Message too long with id=0x40BA0009 len=-1.");
  const std::wstring longest(9999, L'b');
  // 9,999 characters plus the terminator fill the 10,000-character buffer exactly; this is the
  // longest result that gets through.
  EXPECT_EQ(Message(static_cast<int>(0x40BA0009u), longest.c_str()).size(), 9999u);
  // Texts on both sides of the short room a message is first made in come
  // out whole, each with its own characters.
  for (const size_t length : {size_t{510}, size_t{511}, size_t{512}, size_t{513}, size_t{2000}}) {
    std::wstring text;
    // The running alphabet makes a lost, shifted or repeated piece show up in the comparison. 511
    // is the longest text the stack buffer holds, and 512 the first that is formatted again.
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(L'a' + i % 26));
    EXPECT_EQ(Message(static_cast<int>(0x40BA0009u), text.c_str()), text) << length;
  }
}

// The message formatted with one sample argument of each kind its entry
// gives, in order: the formatter reads the arguments by the text's own
// directives, so kinds and directives must agree.
template <typename... Arguments>
TVO::BaseString<wchar_t> FormatWithSamples(const SLogMessage& message, int index, Arguments... arguments) {
  // Ends the template recursion at four arguments, the most an entry may have. Kinds are known
  // only at run time, so each step compiles three branches, up to 3 * 3 * 3 * 3 = 81 argument
  // lists at the deepest level.
  if constexpr (sizeof...(Arguments) < 4) {
    if (index < message.argumentCount) {
      switch (message.argumentTypes[index]) {
        case kLogArgWide:
          return FormatWithSamples(message, index + 1, arguments..., L"wide");
        case kLogArgNarrow:
          return FormatWithSamples(message, index + 1, arguments..., "narrow");
        default:
          return FormatWithSamples(message, index + 1, arguments..., 7);
      }
    }
  }
  return Message(static_cast<int>(message.code), arguments...);
}

size_t Occurrences(const TVO::BaseString<wchar_t>& text, const wchar_t* word) {
  size_t count = 0;
  // The search restarts one character after each hit, so the same hit isn't counted twice.
  for (size_t at = text.find(word); at != TVO::BaseString<wchar_t>::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

TEST(LogCatalogue, EveryMessageFormatsWithTheArgumentsItsEntryNames) {
  for (int i = 0; i < kLogMessageCount; ++i) {
    const SLogMessage& m = kLogMessages[i];
    if (!m.formatChecked) {
      continue;  // never used as a format
    }
    const TVO::BaseString<wchar_t> text = FormatWithSamples(m, 0);
    const std::wstring shown(text.c_str());
    // An unknown directive is copied out with its percent sign, so one left in the result means
    // the formatter didn't understand the text. A message with a literal "%%" would fail here too.
    EXPECT_EQ(shown.find(L'%'), std::wstring::npos) << std::hex << m.code << ": " << UtfString(text).c_str();
    size_t wide = 0, narrow = 0;
    for (int k = 0; k < m.argumentCount; ++k) {
      // Only the string samples are counted; a 7 could just as well come from the message's own
      // text.
      wide += m.argumentTypes[k] == kLogArgWide ? 1 : 0;
      narrow += m.argumentTypes[k] == kLogArgNarrow ? 1 : 0;
    }
    // This works only while no message has "wide" or "narrow" among its own words.
    EXPECT_EQ(Occurrences(text, L"wide"), wide) << std::hex << m.code << ": " << UtfString(text).c_str();
    EXPECT_EQ(Occurrences(text, L"narrow"), narrow) << std::hex << m.code << ": " << UtfString(text).c_str();
  }
}

}  // namespace

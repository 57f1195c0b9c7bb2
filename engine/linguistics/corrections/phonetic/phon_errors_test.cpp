/*
 * Pins the exact numbers and texts of the phonetic errors. Two table-driven tests cover the
 * exceptions and the error functions, and a third follows an InvalidWord through rethrow_w_file.
 * The functions bad_value, cant_read_file, cant_write_file and bad_file_format are reached through
 * the exceptions that call them, so the function table leaves them out.
 */
#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace phon {
namespace {

TEST(PhonErrors, NumbersAndMessagesOfTheExceptionFamily) {
  struct Case {
    // Returning Exception by value slices each derived object down to its base. That is enough
    // here because message and number are stored in the base, and it lets one table hold the whole
    // family.
    std::function<Exception()> make;
    int32_t number;
    const char* message;
  };
  const Case cases[] = {
      {[] { return BadFileFormat("stream", "You must specify a version string"); }, 2300,
       "stream: You must specify a version string"},
      {[] { return BadFileFormat("", ""); }, 2300, "The file \"\" is not in the proper format."},
      {[] { return CantReadFile("a.txt"); }, 2100, "Sorry, I can't read the file \"a.txt\"."},
      {[] { return CantWriteFile("a.txt"); }, 2200, "Sorry, I can't write to the file \"a.txt\"."},
      {[] { return FileException("f"); }, 320, ""},
      {[] { return FileException("f", "m"); }, 320, "m"},
      {[] { return UnknownKey("k", "given"); }, 320, "given"},
      {[] { return BadValue("k", "v", "a number"); }, 3320,
       "The value \"v\" is not a number and is thus invalid for the key \"k\"."},
      {[] { return BadValue("k", "v", "", "given"); }, 3320, "given"},
      {[] { return InvalidWord("w"); }, 6100, ""},
      {[] { return InvalidWord("w", "Empty string."); }, 6100, "Invalid word \"w\": Empty string."},
      {[] { return InvalidWordInFile("w", "bad", "f"); }, 6100, "In file \"f\": Invalid word \"w\": bad"},
      {[] { return Exception(); }, 320, ""},
  };
  for (const Case& c : cases) {
    const Exception e = c.make();
    // The expected message is printed on a mismatch to show which row failed, as the rows have no
    // names.
    EXPECT_EQ(e.number(), c.number) << c.message;
    EXPECT_EQ(e.message(), c.message);
  }
}

TEST(PhonErrors, RethrowWithFileKeepsWordMessageAndNumber) {
  const InvalidWord word("w", "bad");
  try {
    word.rethrow_w_file("f");
    // Reached only if the call above returns instead of throwing.
    FAIL();
  } catch (const InvalidWordInFile& e) {
    // Checks a copy rather than the caught object, so word, file, number and message must all
    // survive copying.
    const InvalidWordInFile copy = e;
    EXPECT_EQ(copy.word(), "w");
    EXPECT_EQ(copy.file(), "f");
    EXPECT_EQ(copy.number(), 6100);
    // The prefix appears twice because the rethrow passes on the finished message, Invalid word
    // "w": bad, as the detail, and the new exception puts its own prefix before it.
    EXPECT_EQ(copy.message(), "In file \"f\": Invalid word \"w\": Invalid word \"w\": bad");
  }
}

TEST(PhonErrors, ErrorFunctionsAppendTheirText) {
  struct Case {
    std::function<void(int32_t&, PhonAppendableString&)> call;
    int32_t number;
    const char* message;
  };
  const Case cases[] = {
      {[](auto& n, auto& m) { unknown_key(n, m, "k"); }, 3100, "The key \"k\" is not known"},
      {[](auto& n, auto& m) { cant_change_value(n, m, "k"); }, 3200,
       "Sorry, the value of option \"k\" can not be changes."},
      {[](auto& n, auto& m) { bad_key(n, m, "k", "ok"); }, 3320, "The key \"k\" is not ok and is thus invalid."},
      {[](auto& n, auto& m) { list_set(n, m, "k"); }, 3330,
       "The value type of the key \"k\" is a list and can not be set directory."},
      {[](auto& n, auto& m) { duplicate(n, m, "key", "k"); }, 3400, "The key \"k\" is already defined."},
      {[](auto& n, auto& m) { unknown_language(n, m, "xx"); }, 4110, "The language code \"xx\" is not known."},
      {[](auto& n, auto& m) { unknown_region(n, m, "XX"); }, 4210, "The region code \"XX\" is not known."},
      {[](auto& n, auto& m) { unknown_encoding(n, m, "e"); }, 4310, "The encoding \"e\" is not known."},
      {[](auto& n, auto& m) { operation_not_supported(n, m, "o"); }, 1000,
       "The operation \"o\" is currently unsupported."},
      {[](auto& n, auto& m) { process_died(n, m, "p"); }, 5200, "I'm sorry, for some reason the \"p\" process died."},
      {[](auto& n, auto& m) { cant_load_module(n, m, "m"); }, 320, "Unable to load the \"m\" module."},
  };
  for (const Case& c : cases) {
    // Zero matches no expected number, so a function that failed to set it would be noticed.
    int32_t number = 0;
    // The leading mark proves that the functions append: one that assigned its text would lose the
    // ">" expected below.
    std::string text = ">";
    AppString message(text);
    c.call(number, message);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(text, std::string(">") + c.message);
  }
}

}  // namespace
}  // namespace phon

/*
 * Tests the numbers against one small list: which settings are refused and in what words, how
 * changes are counted and undone, how the build's settings act as the start, what the hot keys do
 * and how the listing is laid out. Most tests run a table of cases, with a fresh Numbers for each
 * case where one must not affect the next. The expected texts are compared whole or nearly so, so
 * a changed phrase or column width in the code has to be changed here too.
 */
#include "platform/base/numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace pc {
namespace {

// Refuses a value in the middle of the range of "odd", so that a refusal by the limit can be told
// from one by the range.
constexpr std::string_view NotSeven(int value) { return value == 7 ? "cannot be 7 (a test's limit)" : ""; }

// One number for each kind of limit: none, the power of two that makes the hot keys double and
// halve, and another that leaves them stepping by 1. The order matters, as the tests use the
// indices 0 and 1 and expect changed numbers in this order.
constexpr std::array<Number, 3> kList = {{
    {"w1", "a weight", 20, -100, 100},
    {"period", "a period", 512, 2, 4096, PowerOfTwoLimit},
    {"odd", "anything but seven", 3, 0, 9, NotSeven},
}};

TEST(Numbers, SettingsRefusedWithOneLineNamingTheLimit) {
  // The cases follow the order of the checks: the '=', the name, the whole number, the range, the
  // limit. 99999999999 has 11 digits, more than ParseInt takes. 1 and 8192 are powers of two, so
  // only the range can refuse them as periods, while 384 and 513 lie within it and reach the
  // limit.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"w9=1", "no number named 'w9' (see --numbers)"},
      {"=1", "no number named '' (see --numbers)"},
      {"w1", "--set takes NAME=VALUE, not 'w1' (see --numbers)"},
      {"w1=", "number w1 takes a whole number, not ''"},
      {"w1=1.5", "number w1 takes a whole number, not '1.5'"},
      {"w1=0x10", "number w1 takes a whole number, not '0x10'"},
      {"w1=99999999999", "number w1 takes a whole number, not '99999999999'"},
      {"w1=101", "number w1 is -100 to 100, not 101"},
      {"w1=-101", "number w1 is -100 to 100, not -101"},
      {"period=1", "number period is 2 to 4096, not 1"},
      {"period=8192", "number period is 2 to 4096, not 8192"},
      {"period=384", "number period must be a power of two (its indices wrap with a mask), not 384"},
      {"period=513", "number period must be a power of two (its indices wrap with a mask), not 513"},
      {"odd=7", "number odd cannot be 7 (a test's limit), not 7"},
  };
  for (auto [setting, want] : cases) {
    Numbers numbers(kList);
    std::string error;
    EXPECT_FALSE(numbers.Set(setting, &error)) << setting;
    EXPECT_EQ(error, want) << setting;
    // A refused setting must leave no trace: neither the flag nor a value may move.
    EXPECT_FALSE(numbers.changed()) << setting;
    EXPECT_EQ(numbers[0], 20);
    EXPECT_EQ(numbers[1], 512);
  }
}

TEST(Numbers, ValuesAtTheirLimitsAndTheChangedOnesNamed) {
  // Both ends of a range are allowed. "+100" comes back as "100", since the text is made from the
  // value and not from what was typed. Setting w1 to its own 20 is accepted but does not count as
  // a change.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"w1=-100", "w1=-100"},         {"w1=+100", "w1=100"}, {"period=2", "period=2"},
      {"period=4096", "period=4096"}, {"odd=8", "odd=8"},    {"w1=20", ""},
  };
  for (auto [setting, changed] : cases) {
    Numbers numbers(kList);
    std::string error;
    EXPECT_TRUE(numbers.Set(setting, &error)) << error;
    EXPECT_EQ(numbers.ChangedText(), changed) << setting;
    EXPECT_EQ(numbers.changed(), !changed.empty()) << setting;
  }
}

TEST(Numbers, ChangesAreCountedAndUndone) {
  Numbers numbers(kList);
  std::string error;
  // Compared by difference, so the test does not depend on what the count starts from.
  const std::uint64_t before = numbers.generation();
  ASSERT_TRUE(numbers.Set("odd=5", &error));
  ASSERT_TRUE(numbers.Set("w1=-3", &error));
  EXPECT_EQ(numbers.ChangedText(), "w1=-3 odd=5");
  EXPECT_EQ(ChangedNote(numbers), "changed numbers: w1=-3 odd=5 (not the original)");
  EXPECT_EQ(numbers.generation(), before + 2);
  ASSERT_TRUE(numbers.Set("odd=3", &error));  // back to its own value
  EXPECT_EQ(numbers.ChangedText(), "w1=-3");
  numbers.ToOriginal();
  EXPECT_FALSE(numbers.changed());
  EXPECT_EQ(ChangedNote(numbers), "");
  // Four steps: odd to 5, w1 to -3, odd back to 3, and w1 put back by ToOriginal. odd was already
  // at its original by then and added none.
  EXPECT_EQ(numbers.generation(), before + 4);
}

TEST(Numbers, BuiltSettingsAreTheStartAndStillMarked) {
  Numbers numbers(kList, "w1=5;period=64");
  EXPECT_EQ(numbers[0], 5);
  EXPECT_EQ(numbers[1], 64);
  // The build's values count as changed although nothing was set since the start, because the
  // comparison is with the originals.
  EXPECT_EQ(numbers.ChangedText(), "w1=5 period=64");
  std::string error;
  ASSERT_TRUE(numbers.Set("w1=9", &error));
  numbers.ToStart();
  EXPECT_EQ(numbers[0], 5);
  numbers.ToOriginal();
  EXPECT_EQ(numbers[0], 20);
  // Going to the originals does not move the start, so ToStart could still bring back 5.
  EXPECT_EQ(numbers.start(0), 5);
}

TEST(Numbers, ValidSettingsForTheBuild) {
  // Empty entries are skipped, so an empty text and a trailing separator are valid. In the last
  // case the first entry is good and the second is not, which shows that the check goes on past
  // the first.
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"w1=5", true},
      {"w1=5;period=64", true},
      {"w1=5,odd=9", true},
      {"w1=5;", true},
      {"w2=5", false},
      {"w1", false},
      {"w1=x", false},
      {"w1=101", false},
      {"period=100", false},
      {"odd=7", false},
      {"w1=5;period=3", false},
  };
  for (auto [settings, valid] : cases) EXPECT_EQ(ValidSettings(kList, settings), valid) << settings;
  // Evaluated by the compiler, these also prove that the check, with its calls through the limit
  // pointers, works in a constant expression.
  static_assert(ValidSettings(kList, "w1=-100;period=1024"));
  static_assert(!ValidSettings(kList, "period=1000"));
}

TEST(Numbers, HotKeysPickANumberAndNudgeIt) {
  // Keys pressed in turn from the first number, and the notice each gives.
  const std::pair<NumberKey, std::string_view> steps[] = {
      {NumberKey::kUp, "number w1: 21 (original 20)"},
      {NumberKey::kDown, "number w1: 20 (the original)"},
      {NumberKey::kNext, "number period: 512 (the original)"},
      {NumberKey::kUp, "number period: 1024 (original 512)"},  // a power of two doubles
      {NumberKey::kUp, "number period: 2048 (original 512)"},
      {NumberKey::kUp, "number period: 4096 (original 512)"},
      {NumberKey::kUp, "number period is 2 to 4096, not 4097"},
      {NumberKey::kDown, "number period: 2048 (original 512)"},
      {NumberKey::kNext, "number odd: 3 (the original)"},
      {NumberKey::kUp, "number odd: 4 (original 3)"},
      {NumberKey::kUp, "number odd: 5 (original 3)"},
      {NumberKey::kUp, "number odd: 6 (original 3)"},
      {NumberKey::kUp, "number odd cannot be 7 (a test's limit), not 7"},
      {NumberKey::kNext, "number w1: 20 (the original)"},  // round to the first
  };
  Numbers numbers(kList);
  std::size_t picked = 0;
  for (const auto& [key, notice] : steps) EXPECT_EQ(NudgeNumber(numbers, &picked, key), notice);
  EXPECT_EQ(numbers.ChangedText(), "period=2048 odd=6");

  // With none picked yet, the first key picks the first number.
  for (const auto& [key, notice] : {std::pair{NumberKey::kNext, "number w1: 20 (the original)"},
                                    std::pair{NumberKey::kDown, "number w1: 19 (original 20)"}}) {
    // The largest index there is, so beyond any list. The next key only shows the first number,
    // while the down key picks it and steps it from 20 to 19 at once.
    std::size_t none = ~std::size_t{0};
    EXPECT_EQ(NudgeNumber(numbers, &none, key), notice);
    EXPECT_EQ(none, 0u);
  }
}

TEST(Numbers, Listing) {
  Numbers numbers(kList, "period=64");
  // The value column is as wide as its longest entry, the 24 characters of "64 (built; original
  // 512)", plus two spaces.
  EXPECT_EQ(NumbersListing("plasma-test", numbers),
            "The numbers of plasma-test (--set NAME=VALUE changes one):\n"
            "  name    value                     range      meaning\n"
            "  w1      20                        -100..100  a weight\n"
            "  period  64 (built; original 512)  2..4096    a period\n"
            "  odd     3                         0..9       anything but seven\n");
}

// The listing shows the values a run would use: those --set gave over the
// original or the build's, marked with what they replace.
TEST(Numbers, ListingShowsTheSetValues) {
  struct Case {
    std::string_view built;
    std::vector<std::string_view> set;
    std::string_view period_line;
  };
  // What counts is the value in the end, not how it was reached: 128 and then 64 again over a
  // built 64 reads as built, and 512 again with no built setting carries no mark.
  const Case cases[] = {
      {"", {"period=64"}, "  period  64 (set; original 512)"},
      {"period=64", {"period=128"}, "  period  128 (set; built 64, original 512)"},
      {"period=64", {"period=512"}, "  period  512 (set; built 64)"},
      {"period=64", {"period=128", "period=64"}, "  period  64 (built; original 512)"},
      {"", {"period=64", "period=512"}, "  period  512"},
  };
  for (const Case& c : cases) {
    Numbers numbers(kList, c.built);
    std::string error;
    for (std::string_view setting : c.set) ASSERT_TRUE(numbers.Set(setting, &error)) << error;
    const std::string listing = NumbersListing("plasma-test", numbers);
    // The two spaces added are the gap after the value column. They make sure that the value ends
    // there: a plain "512" would otherwise also match "512 (set; built 64)".
    EXPECT_NE(listing.find(std::string(c.period_line) + "  "), std::string::npos) << c.period_line << "\n" << listing;
  }
  // One whole listing: the columns widen to the marked value.
  Numbers numbers(kList);
  std::string error;
  ASSERT_TRUE(numbers.Set("w1=3", &error));
  EXPECT_EQ(NumbersListing("plasma-test", numbers),
            "The numbers of plasma-test (--set NAME=VALUE changes one):\n"
            "  name    value                 range      meaning\n"
            "  w1      3 (set; original 20)  -100..100  a weight\n"
            "  period  512                   2..4096    a period\n"
            "  odd     3                     0..9       anything but seven\n");
}

// The listing keeps to 80 columns: a meaning too long for the room beside the
// other columns goes on under itself, broken between words.
TEST(Numbers, ListingMeaningsWrappedWithinEightyColumns) {
  // The columns before the meaning take 2 + 8 + 26 + 11 = 47 characters, which leaves 33 of the
  // 80. "a meaning long enough that it" is 29 long, and " cannot" would make it 36, so the line
  // breaks there.
  constexpr std::array<Number, 2> list = {{
      {"period", "a period", 512, 2, 4096, PowerOfTwoLimit},
      {"long", "a meaning long enough that it cannot stand on one line beside the other columns of the listing", 1,
       -100, 100},
  }};
  const Numbers numbers(list, "period=64");
  EXPECT_EQ(NumbersListing("plasma-test", numbers),
            "The numbers of plasma-test (--set NAME=VALUE changes one):\n"
            "  name    value                     range      meaning\n"
            "  period  64 (built; original 512)  2..4096    a period\n"
            "  long    1                         -100..100  a meaning long enough that it\n"
            "                                               cannot stand on one line beside\n"
            "                                               the other columns of the listing\n");
}

}  // namespace
}  // namespace pc

// The numbers of a program: the weights, factors, shifts and sizes that make
// its picture, each with a name, so that they can be changed at build time
// (PLASMA_<PROGRAM>_NUMBERS), on the command line (--set) and while the
// program runs. With every number at the program's own value the program runs
// its own frame code; with any other value, a plain form of the same
// arithmetic that takes the numbers as parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The limit of a number whose whole range keeps the arithmetic: none.
constexpr std::string_view NoLimit(int) { return {}; }

struct Number {
  std::string_view name;     // "w1"
  std::string_view meaning;  // one line for --numbers and the page
  int original;              // the program's own value
  int min, max;              // the range in which the arithmetic stays as it is
  // Within the range, a value that breaks an assumption of the arithmetic
  // (a period that must be a power of two): the limit in a phrase, or empty.
  // Never null: a pointer compared with null is no constant expression under
  // the sanitizers, and the built-in settings are checked at compile time.
  std::string_view (*limit)(int value) = NoLimit;
};

// The phrase that a power-of-two period is refused with, for Number::limit.
constexpr std::string_view PowerOfTwoLimit(int value) {
  return value > 0 && (value & (value - 1)) == 0 ? std::string_view{}
                                                 : "must be a power of two (its indices wrap with a mask)";
}

// Why `value` cannot be the number `n`: empty when it can.
std::string Refusal(const Number& n, int value);

// A whole number in decimal, with an optional sign; false for anything else
// or one beyond int.
constexpr bool ParseInt(std::string_view text, int* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < -2147483647 - 1 || v > 2147483647) return false;
  *value = static_cast<int>(v);
  return true;
}

// Whether every entry of `settings`, "NAME=VALUE" separated by commas or
// semicolons (the form of the build-time setting), names a number of `list`
// with a value it can take. For a static_assert on the built-in settings.
constexpr bool ValidSettings(std::span<const Number> list, std::string_view settings) {
  while (!settings.empty()) {
    const std::size_t end = settings.find_first_of(",;");
    const std::string_view one = settings.substr(0, end);
    settings = end == std::string_view::npos ? std::string_view{} : settings.substr(end + 1);
    if (one.empty()) continue;
    const std::size_t eq = one.find('=');
    if (eq == std::string_view::npos) return false;
    int value = 0;
    if (!ParseInt(one.substr(eq + 1), &value)) return false;
    bool found = false;
    for (const Number& n : list) {
      if (n.name != one.substr(0, eq)) continue;
      found = true;
      if (value < n.min || value > n.max || !n.limit(value).empty()) return false;
    }
    if (!found) return false;
  }
  return true;
}

// The values of a program's numbers now. One thread (the program's) reads and
// changes them.
class Numbers {
 public:
  // Every number at its original value; `built` the build's settings (see
  // ValidSettings), which become the starting values.
  Numbers(std::span<const Number> list, std::string_view built = {});

  std::span<const Number> list() const { return list_; }
  int operator[](std::size_t i) const { return values_[i]; }
  // The value the run started from: the build's setting, else the original.
  int start(std::size_t i) const { return start_[i]; }
  // Some number is not at its original value.
  bool changed() const { return changed_; }
  // Goes up with every change, so that a frame form can tell when to build
  // its tables again.
  std::uint64_t generation() const { return generation_; }

  // The index of the number named `name`, or list().size().
  std::size_t Find(std::string_view name) const;
  // Sets one number; false, with *error one line that names the limit, for a
  // value it cannot take (nothing changes then).
  bool Set(std::size_t i, int value, std::string* error);
  // "NAME=VALUE", as --set gives it.
  bool Set(std::string_view setting, std::string* error);
  // Every number at the value the run started from, or at the original.
  void ToStart();
  void ToOriginal();

  // The changed numbers as "w1=3 w4=7" in the order of the list; empty when
  // none is changed.
  std::string ChangedText() const;

 private:
  void Recount();

  std::span<const Number> list_;
  std::vector<int> values_, start_;
  bool changed_ = false;
  std::uint64_t generation_ = 0;
};

// The hot keys of the numbers: the next one in the list, and the one picked
// a step down or up (a period that must be a power of two halves or
// doubles). Returns the notice to show: the number and its value, or why it
// cannot take the next one. A `picked` beyond the list is none picked yet.
enum class NumberKey { kNext, kDown, kUp };
std::string NudgeNumber(Numbers& numbers, std::size_t* picked, NumberKey key);

// --numbers: a heading and one line a number, name, value, range and meaning
// (a meaning too long for 80 columns goes on under itself, between words).
// The value is the one in force, as a run would start with it: one the
// build's settings or --set changed says so, and the value it replaces.
std::string NumbersListing(std::string_view program, const Numbers& numbers);

// What a run with changed numbers says of itself: "changed numbers: w1=3 w4=7
// (not the original)"; empty when none is changed.
std::string ChangedNote(const Numbers& numbers);

}  // namespace pc

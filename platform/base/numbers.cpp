/*
 * Checks, changes and prints a program's numbers. A setting given as text is split and parsed by
 * one Set, which hands an index and a value to the other; that one asks Refusal and, when the
 * value differs, stores it, raises the generation and recounts the changed flag. The two resets
 * write values without asking Refusal. The hot keys go through the same Set, so a key is refused
 * in the same words as a setting. The listing and the notes only read.
 */
#include "platform/base/numbers.h"

#include <algorithm>

namespace pc {

// The range is tested before the limit, so the limit function is called here only with a value
// from min to max. For a period of 2 to 4096 that must be a power of two, 8192 gets the range
// phrase and 384 the limit's.
std::string Refusal(const Number& n, int value) {
  const std::string name(n.name), shown = std::to_string(value);
  if (value < n.min || value > n.max) {
    return "number " + name + " is " + std::to_string(n.min) + " to " + std::to_string(n.max) + ", not " + shown;
  }
  if (const std::string_view why = n.limit(value); !why.empty()) {
    return "number " + name + " " + std::string(why) + ", not " + shown;
  }
  return {};
}

// Keeps a view of the list, not a copy, so the array behind it must outlive this object. The
// originals go in first because Set compares and writes by index.
Numbers::Numbers(std::span<const Number> list, std::string_view built) : list_(list) {
  for (const Number& n : list_) values_.push_back(n.original);
  std::string ignored;
  while (!built.empty()) {
    const std::size_t end = built.find_first_of(",;");
    const std::string_view one = built.substr(0, end);
    built = end == std::string_view::npos ? std::string_view{} : built.substr(end + 1);
    // The built-in settings are checked when the program is compiled.
    if (!one.empty()) Set(one, &ignored);
  }
  // Taken once the settings are in, so that ToStart goes back to the build's values. Those
  // settings went through Set, so the generation may already be above zero.
  start_ = values_;
}

std::size_t Numbers::Find(std::string_view name) const {
  const auto it = std::find_if(list_.begin(), list_.end(), [&](const Number& n) { return n.name == name; });
  return static_cast<std::size_t>(it - list_.begin());
}

bool Numbers::Set(std::size_t i, int value, std::string* error) {
  if (std::string why = Refusal(list_[i], value); !why.empty()) {
    *error = std::move(why);
    return false;
  }
  // Setting the value already held succeeds but leaves the generation alone, so nobody who watches
  // it rebuilds for nothing.
  if (values_[i] != value) {
    values_[i] = value;
    ++generation_;
    Recount();
  }
  return true;
}

bool Numbers::Set(std::string_view setting, std::string* error) {
  // Only the first '=' splits: "w1=1=2" leaves "1=2" as the value, which ParseInt refuses. An
  // empty name passes here and fails in Find.
  const std::size_t eq = setting.find('=');
  if (eq == std::string_view::npos) {
    *error = "--set takes NAME=VALUE, not '" + std::string(setting) + "' (see --numbers)";
    return false;
  }
  const std::string_view name = setting.substr(0, eq), text = setting.substr(eq + 1);
  const std::size_t i = Find(name);
  if (i == list_.size()) {
    *error = "no number named '" + std::string(name) + "' (see --numbers)";
    return false;
  }
  int value = 0;
  if (!ParseInt(text, &value)) {
    *error = "number " + std::string(name) + " takes a whole number, not '" + std::string(text) + "'";
    return false;
  }
  return Set(i, value, error);
}

void Numbers::ToStart() {
  if (values_ == start_) return;
  // All values go back in one step of the generation, however many differ. They were in force once
  // already, so they need no check.
  values_ = start_;
  ++generation_;
  Recount();
}

void Numbers::ToOriginal() {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (values_[i] == list_[i].original) continue;
    values_[i] = list_[i].original;
    // One step for each number that moves, unlike ToStart; none when all are at their originals.
    ++generation_;
  }
  Recount();
}

std::string Numbers::ChangedText() const {
  std::string text;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (values_[i] == list_[i].original) continue;
    if (!text.empty()) text += ' ';
    text += std::string(list_[i].name) + "=" + std::to_string(values_[i]);
  }
  return text;
}

// Looks at the whole list, because one number back at its original says nothing about the others.
void Numbers::Recount() {
  changed_ = false;
  for (std::size_t i = 0; i < list_.size(); ++i) changed_ = changed_ || values_[i] != list_[i].original;
}

std::string NudgeNumber(Numbers& numbers, std::size_t* picked, NumberKey key) {
  const std::size_t count = numbers.list().size();
  if (count == 0) return "this program has no numbers to change";
  // None picked yet: the first is picked, by the next key too.
  if (*picked >= count) *picked = key == NumberKey::kNext ? count - 1 : 0;
  // From the last index, which a next key with none picked was just given, this wraps round to 0.
  // The return for an empty list above keeps the division from being by zero.
  if (key == NumberKey::kNext) *picked = (*picked + 1) % count;
  const Number& n = numbers.list()[*picked];
  const int value = numbers[*picked];
  if (key != NumberKey::kNext) {
    const bool up = key == NumberKey::kUp;
    // The limit function itself marks a number that doubles and halves; one with another limit
    // moves by 1 and may be refused on the way.
    const bool doubles = n.limit == PowerOfTwoLimit;
    // Worked out in long long, so that doubling or adding 1 near the end of int cannot overflow
    // before the range is compared.
    const long long next = doubles ? (up ? 2LL * value : value / 2) : value + (up ? 1LL : -1LL);
    std::string error;
    // A step out of the range becomes the value just past its end, which Set then refuses: 4096
    // doubled is 8192, asked for as 4097 when max is 4096.
    const int wanted = next < n.min ? n.min - 1 : next > n.max ? n.max + 1 : static_cast<int>(next);
    if (!numbers.Set(*picked, wanted, &error)) return error;
  }
  const int now = numbers[*picked];
  return "number " + std::string(n.name) + ": " + std::to_string(now) +
         (now == n.original ? " (the original)" : " (original " + std::to_string(n.original) + ")");
}

namespace {

// The width the listing keeps to, that of the smallest common terminal.
constexpr std::size_t kListingWidth = 80;

// `text` broken between words into lines of at most `room` characters (a word
// longer than that stands alone), each one after the first indented by
// `indent` spaces.
std::string Wrapped(std::string_view text, std::size_t room, std::size_t indent) {
  std::string out;
  std::size_t line = 0;  // characters on the current line
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (word.empty()) continue;
    // The 1 is the space before the word. A word on an empty line skips this test, so one longer
    // than `room` is still put out and the loop moves on.
    if (line > 0 && line + 1 + word.size() > room) {
      out += '\n' + std::string(indent, ' ');
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  return out;
}

}  // namespace

std::string NumbersListing(std::string_view program, const Numbers& numbers) {
  struct Row {
    std::string name, value, range;
    std::string_view meaning;
  };
  std::vector<Row> rows;
  // At least as wide as the headings.
  std::size_t name_width = 4, value_width = 5, range_width = 5;
  for (std::size_t i = 0; i < numbers.list().size(); ++i) {
    const Number& n = numbers.list()[i];
    const int value = numbers[i], start = numbers.start(i);
    Row row{std::string(n.name), std::to_string(value), std::to_string(n.min) + ".." + std::to_string(n.max),
            n.meaning};
    // The value a run would use, and where it comes from when it is not the
    // program's own: the build's setting, or --set over it.
    if (value != start) {
      std::string from;
      if (start != n.original) from += "built " + std::to_string(start);
      if (value != n.original) from += (from.empty() ? "original " : ", original ") + std::to_string(n.original);
      row.value += " (set" + (from.empty() ? "" : "; " + from) + ")";
    } else if (start != n.original) {
      row.value += " (built; original " + std::to_string(n.original) + ")";
    }
    name_width = std::max(name_width, row.name.size());
    value_width = std::max(value_width, row.value.size());
    range_width = std::max(range_width, row.range.size());
    rows.push_back(std::move(row));
  }
  // Needs `width` to be at least the text's length, or the unsigned subtraction wraps; the maxima
  // taken over the rows and the headings' widths see to that.
  const auto padded = [](const std::string& text, std::size_t width) {
    return text + std::string(width - text.size() + 2, ' ');
  };
  std::string text = "The numbers of " + std::string(program) + " (--set NAME=VALUE changes one):\n";
  text += "  " + padded("name", name_width) + padded("value", value_width) + padded("range", range_width) + "meaning\n";
  // A meaning goes on under itself where the line would pass the width,
  // with at least a few words a line when the other columns are wide.
  const std::size_t indent = 2 + (name_width + 2) + (value_width + 2) + (range_width + 2);
  // The comparison comes first because the sizes are unsigned. Once the indent passes 56, the
  // floor of 24 wins and lines may go beyond 80 columns.
  const std::size_t room = std::max<std::size_t>(kListingWidth > indent ? kListingWidth - indent : 0, 24);
  for (const Row& row : rows) {
    text += "  " + padded(row.name, name_width) + padded(row.value, value_width) + padded(row.range, range_width) +
            Wrapped(row.meaning, room, indent) + "\n";
  }
  return text;
}

std::string ChangedNote(const Numbers& numbers) {
  if (!numbers.changed()) return {};
  return "changed numbers: " + numbers.ChangedText() + " (not the original)";
}

}  // namespace pc

// Byte strings of the shapes a terminal, a paste or an adversary can send:
// control sequences, control strings, mouse reports, pastes and UTF-8 (valid
// and broken), each put together from parts (introducers x parameters x
// intermediates x finals x characters x terminators), with the points where
// reads may split them. Every choice comes from a string of bytes, so that a
// fuzzer's mutations of that string become changes of structure; a seeded
// engine gives the same strings on every run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace pc::fuzzing {

// Choices read one byte each from `bytes` (0 once they run out).
class Choices {
 public:
  explicit Choices(std::string_view bytes) : bytes_(bytes) {}
  bool exhausted() const { return pos_ >= bytes_.size(); }
  // 0 .. n - 1.
  unsigned Pick(unsigned n) {
    if (n <= 1) return 0;
    const unsigned b = pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : 0;
    ++pos_;
    return b % n;
  }
  // One of a list.
  template <typename T, std::size_t N>
  const T& Of(const T (&list)[N]) {
    return list[Pick(static_cast<unsigned>(N))];
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// `n` bytes from a seeded engine, as the choices of a run that must repeat.
inline std::string SeededBytes(std::uint32_t seed, std::size_t n) {
  std::mt19937 engine(seed);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(engine() & 0xFF);
  return bytes;
}

namespace detail {

inline void AppendUtf8(std::uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A character of any length, or a broken one: overlong, a surrogate, beyond
// U+10FFFF, cut short, a stray continuation byte, a byte UTF-8 never has.
inline void Character(Choices& c, std::string* out) {
  static const std::uint32_t kCodepoints[] = {0x41,   0x7E,   0x80,   0x9B,   0x9C,    0xE9,    0x7FF,   0x800,
                                              0x171B, 0xB71B, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  switch (c.Pick(8)) {
    case 0:
    case 1:
    case 2: AppendUtf8(c.Of(kCodepoints), out); return;
    case 3: AppendUtf8((c.Pick(256) << 8 | c.Pick(256)) + 0x80, out); return;  // anything of the first planes
    case 4: {                                                                  // cut short
      std::string whole;
      AppendUtf8(c.Of(kCodepoints) | 0x800, &whole);
      *out += whole.substr(0, 1 + c.Pick(static_cast<unsigned>(whole.size() - 1)));
      return;
    }
    case 5: {
      static const char* const kBroken[] = {
          "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
          "\xFE",     "\xFF",         "\xC1\xBF"};
      *out += c.Of(kBroken);
      return;
    }
    case 6: *out += static_cast<char>(0x80 + c.Pick(0x40)); return;  // a stray continuation byte (C1 range too)
    default: *out += static_cast<char>(0x20 + c.Pick(0x5F)); return;
  }
}

inline void Number(Choices& c, std::string* out) {
  static const char* const kNumbers[] = {"0",   "1",   "2",     "3",     "5",        "9",
                                         "13",  "15",  "24",    "27",    "97",       "127",
                                         "200", "201", "57399", "57441", "99999999", "18446744073709551617",
                                         ""};
  *out += c.Of(kNumbers);
}

// Parameters: numbers with ; and : between, perhaps after a private marker
// and with stray bytes of the parameter range.
inline void Parameters(Choices& c, std::string* out) {
  if (c.Pick(4) == 0) *out += "<=>?"[c.Pick(4)];
  const unsigned fields = c.Pick(6);
  for (unsigned i = 0; i < fields; ++i) {
    if (i > 0) *out += c.Pick(4) == 0 ? ':' : ';';
    Number(c, out);
    if (c.Pick(8) == 0) *out += static_cast<char>(0x30 + c.Pick(0x10));
  }
  if (c.Pick(16) == 0) out->append(20 + c.Pick(100), c.Pick(2) ? ';' : '1');  // longer than any key's
}

inline void Introducer(Choices& c, char escape_form, unsigned char c1, std::string* out) {
  switch (c.Pick(4)) {
    case 0:
      *out += static_cast<char>(0xC2);
      *out += static_cast<char>(c1);
      return;                                       // the C1 control in UTF-8
    case 1: *out += static_cast<char>(c1); return;  // the raw 8-bit byte
    default:
      *out += '\x1b';
      *out += escape_form;
      return;
  }
}

inline void Terminator(Choices& c, std::string* out) {
  static const char* const kEnds[] = {"\x07", "\x1b\\", "\xC2\x9C", "\x9C", "", "\x1b", "\x1bx", "\x03", "\x18"};
  *out += c.Of(kEnds);
}

}  // namespace detail

// Appends one unit: a sequence, a character, a control byte.
inline void AppendSequence(Choices& c, std::string* out) {
  using namespace detail;
  switch (c.Pick(14)) {
    case 0: {  // a control sequence
      Introducer(c, '[', 0x9B, out);
      Parameters(c, out);
      for (unsigned i = c.Pick(4); i-- > 1;) *out += static_cast<char>(0x20 + c.Pick(0x10));  // intermediates
      if (c.Pick(10) == 0) {
        Character(c, out);  // no final byte
      } else {
        static const char kFinals[] = "ABCDEFHPQRSZu~MmIOcRtnyx";
        *out += c.Pick(3) == 0 ? static_cast<char>(0x40 + c.Pick(0x3F)) : kFinals[c.Pick(sizeof kFinals - 1)];
      }
      return;
    }
    case 1:  // SS3
      Introducer(c, 'O', 0x8F, out);
      *out += c.Pick(4) == 0 ? static_cast<char>(c.Pick(256)) : "ABCDEFHMPQRSXjklmnopqrstuvwxy"[c.Pick(29)];
      return;
    case 2:
    case 3: {  // a control string
      static const char kForms[] = "P]X^_";
      static const unsigned char kC1[] = {0x90, 0x9D, 0x98, 0x9E, 0x9F};
      const unsigned form = c.Pick(5);
      Introducer(c, kForms[form], kC1[form], out);
      for (unsigned i = c.Pick(12); i-- > 0;) {
        if (c.Pick(3) == 0) Character(c, out);
        else *out += static_cast<char>(0x20 + c.Pick(0x5F));
      }
      if (c.Pick(16) == 0) out->append(c.Pick(2) ? 5000 : 300, 'q');  // longer than anything held
      Terminator(c, out);
      return;
    }
    case 4:  // mouse reports and focus events
      switch (c.Pick(3)) {
        case 0:
          *out += "\x1b[M";
          for (int i = 0; i < 3; ++i) *out += static_cast<char>(c.Pick(256));
          return;
        case 1:
          *out += "\x1b[<";
          Parameters(c, out);
          *out += c.Pick(2) ? 'M' : 'm';
          return;
        default: *out += c.Pick(2) ? "\x1b[I" : "\x1b[O"; return;
      }
    case 5:  // a paste
      *out += "\x1b[200~";
      for (unsigned i = c.Pick(6); i-- > 0;) AppendSequence(c, out);
      if (c.Pick(4) != 0) *out += "\x1b[201~";
      return;
    case 6:  // the Linux console's F1 to F5, and its neighbours
      *out += "\x1b[[";
      *out += static_cast<char>(0x40 + c.Pick(0x40));
      return;
    case 7:  // Esc alone, or before a character, a control byte, another Esc
      *out += '\x1b';
      if (c.Pick(2)) Character(c, out);
      else *out += static_cast<char>(c.Pick(0x20));
      return;
    case 8: {  // strings that once crashed a parser
      static const char* const kKnown[] = {
          "\x1b]\xEB\x9C\x9B+C", "\x1bP\xE1\x9C\x9B!A", "\x1b[2D~", "\x9b\xc3", "\x1b_G", "\x1b[28888888888888888888~"};
      *out += c.Of(kKnown);
      return;
    }
    case 9:
    case 10: Character(c, out); return;
    case 11: *out += static_cast<char>(c.Pick(0x20)); return;  // a control byte
    case 12: *out += static_cast<char>(c.Pick(256)); return;
    default: *out += static_cast<char>(0x20 + c.Pick(0x5F)); return;
  }
}

// Units until the choices run out or the string reaches `limit` bytes.
inline std::string Sequences(Choices& c, std::size_t limit, std::size_t max_units = 64) {
  std::string out;
  for (std::size_t i = 0; i < max_units && !c.exhausted() && out.size() < limit; ++i) AppendSequence(c, &out);
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Increasing points in (0, size) where reads split the string.
inline std::vector<std::size_t> SplitPoints(Choices& c, std::size_t size) {
  std::vector<std::size_t> points;
  if (size < 2) return points;
  for (unsigned n = c.Pick(8); n-- > 0;) points.push_back(1 + (c.Pick(256) << 8 | c.Pick(256)) % (size - 1));
  if (c.Pick(8) == 0) {  // byte by byte, somewhere
    const std::size_t from = c.Pick(256) % size;
    for (std::size_t i = from; i < std::min(size, from + 32); ++i)
      if (i > 0) points.push_back(i);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace pc::fuzzing

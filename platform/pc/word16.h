// 16-bit machine words.
//
// The programs compute in the 16-bit registers of the PC: every product and
// sum wraps modulo 65536 without a trace. C++20 defines the conversion of an
// out-of-range value to a narrower integer as that wrap, so the arithmetic is
// done in int (where it cannot overflow for 16-bit operands) and narrowed here,
// in one place, instead of with casts on every line.
#pragma once

#include <cstdint>

namespace pc {

// Signed 16-bit word (two's complement).
constexpr std::int16_t Word(int value) { return static_cast<std::int16_t>(value); }

// Unsigned 16-bit word.
constexpr std::uint16_t UWord(int value) { return static_cast<std::uint16_t>(value); }

constexpr std::int16_t Add16(std::int16_t a, std::int16_t b) { return Word(int{a} + int{b}); }
constexpr std::int16_t Mul16(std::int16_t a, std::int16_t b) { return Word(int{a} * int{b}); }

constexpr std::uint16_t UAdd16(std::uint16_t a, std::uint16_t b) { return UWord(int{a} + int{b}); }
constexpr std::uint16_t UMul16(std::uint16_t a, std::uint16_t b) {
  // Widen to unsigned 32 bits: 65535 * 65535 does not fit in int.
  return static_cast<std::uint16_t>(std::uint32_t{a} * std::uint32_t{b});
}

}  // namespace pc

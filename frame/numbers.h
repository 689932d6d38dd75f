/*
** Numbers as a gauge's arithmetic defines them, whatever the floating-point
** unit holds in its registers.
**
** The modules are x87 code.  The host runs them with the unit rounding to
** double precision, but its registers keep a wider exponent: a product that
** overflows a double stays finite in a register, and a sum of it with an
** infinity is that infinity where float64 gives NaN.  Stored() makes a step
** of a float64 computation what float64 makes of it.  The conversions decide
** on the stored double's bits with integer arithmetic alone, so neither the
** precision nor the rounding mode takes part, and the control word is never
** touched.  Nothing here allocates or uses SSE.
**
** The one meaning of "truncated toward zero, low 16 bits" (and of its 32-bit
** twin): a finite value, however large, is truncated toward zero and reduced
** modulo 2^16 (2^32): -50 gives 65486, 70000 gives 4464, 2^32 + 5 gives 5 in
** 32 bits.  NaN and the infinities give 0: an infinity is taken as the
** limit of the doubles, all multiples of 2^16 from 2^68 on, and NaN as
** nothing at all.
*/
#pragma once

#include <cstdint>
#include <cstring>

namespace frame {

// The value as a 64-bit double: rounded to float64's precision and range
// (overflowing to an infinity) if it was held wider.
inline double Stored(double value) {
  __asm__ volatile("" : "+m"(value));
  return value;
}

// The bits of a double as it lies in memory (a value held wider is stored
// first, as Stored() does).
inline uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The low 32 bits of the value that `bits` holds, truncated toward zero.
// |value| is m / 2^shift, m the 53-bit mantissa with its leading 1: below 1
// the value truncates to 0, and from 2^84 on it is a multiple of 2^32, as
// the exponent field of all ones (infinities, NaN) is taken to be.
inline uint32_t Low32OfBits(uint64_t bits) {
  const uint32_t high = uint32_t(bits >> 32);
  // The usual case first, positive and 1 <= value < 2^32: m's top 32 bits,
  // shifted down.
  if (__builtin_expect(high - 0x3ff00000u < 0x02000000u, 1))
    return (uint32_t(bits >> 21) | 0x80000000u) >> (1054 - (high >> 20));
  const int exponent = int(high >> 20 & 0x7ff);
  if (exponent < 1023 || exponent == 0x7ff) return 0;
  const uint64_t m = (bits & 0xfffffffffffffull) | 0x10000000000000ull;
  const int shift = 1075 - exponent;
  const uint32_t whole = shift > 0 ? uint32_t(m >> shift) : -shift < 32 ? uint32_t(m) << -shift : 0u;
  return high >> 31 ? 0u - whole : whole;
}

inline uint32_t TruncatedLow32(double value) { return Low32OfBits(DoubleBits(value)); }
inline uint16_t TruncatedLow16(double value) { return static_cast<uint16_t>(Low32OfBits(DoubleBits(value))); }

}  // namespace frame

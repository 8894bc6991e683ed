/*
 * Divides 64-bit integers in plain C++; the signed division strips the signs, lets the unsigned
 * one do the work and puts the signs back.
 */
#include "runtime/dos16/wide_arithmetic.h"

namespace kavrel::dos16 {

UnsignedQuotient DivideUnsigned(std::uint64_t dividend, std::uint64_t divisor) {
  // Must come before the 32-bit path, where a / b would divide by zero; the whole dividend is left
  // as remainder.
  if (divisor == 0) return {~std::uint64_t{0}, dividend};
  // Dividends that fit 32 bits stay in 32-bit arithmetic, which the processor divides.
  if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
    const auto a = static_cast<std::uint32_t>(dividend);
    const auto b = static_cast<std::uint32_t>(divisor);
    return {a / b, a % b};
  }
  UnsignedQuotient result;
  for (int bit = 63; bit >= 0; --bit) {
    // Brings down the next dividend bit. For 2^32 / 3, bit 32 makes the remainder 1, then every
    // second bit makes it 4, which leaves 1 and sets quotient bits 30, 28 down to 0: 0x55555555,
    // remainder 1.
    result.remainder = (result.remainder << 1) | ((dividend >> bit) & 1);
    if (result.remainder >= divisor) {
      result.remainder -= divisor;
      result.quotient |= std::uint64_t{1} << bit;
    }
  }
  return result;
}

SignedQuotient DivideSigned(std::int64_t dividend, std::int64_t divisor) {
  const bool negativeDividend = dividend < 0;
  const bool negativeQuotient = negativeDividend != (divisor < 0);
  // Magnitudes as unsigned values, so that the most negative number has one too.
  const std::uint64_t a = negativeDividend ? 0 - static_cast<std::uint64_t>(dividend)
                                           : static_cast<std::uint64_t>(dividend);
  const std::uint64_t b =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  const UnsignedQuotient magnitude = DivideUnsigned(a, b);
  // -7 / 2 gives magnitudes 3 and 1, hence -3 and -1.
  const std::uint64_t quotient = negativeQuotient ? 0 - magnitude.quotient : magnitude.quotient;
  const std::uint64_t remainder = negativeDividend ? 0 - magnitude.remainder : magnitude.remainder;
  return {static_cast<std::int64_t>(quotient), static_cast<std::int64_t>(remainder)};
}

}  // namespace kavrel::dos16

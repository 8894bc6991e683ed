// The helper functions the compiler calls for 64-bit division in 32-bit code.
#include <cstdint>

#include "runtime/dos16/wide_arithmetic.h"

using kavrel::dos16::DivideSigned;
using kavrel::dos16::DivideUnsigned;

extern "C" {

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) { return DivideUnsigned(a, b).quotient; }
std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) { return DivideUnsigned(a, b).remainder; }
std::int64_t __divdi3(std::int64_t a, std::int64_t b) { return DivideSigned(a, b).quotient; }
std::int64_t __moddi3(std::int64_t a, std::int64_t b) { return DivideSigned(a, b).remainder; }

}  // extern "C"

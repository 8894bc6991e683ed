// Division of 64-bit integers, which 32-bit x86 code leaves to helper functions
// (__udivdi3 and its kin, normally from the compiler's support library). The program's
// counters, sizes and times are 64-bit. Plain C++: the tests check it against the host's.
#pragma once

#include <cstdint>

namespace kavrel::dos16 {

struct UnsignedQuotient {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
};

// Shift-and-subtract long division; a divisor of 0 gives an all-ones quotient.
UnsignedQuotient DivideUnsigned(std::uint64_t dividend, std::uint64_t divisor);

// Truncating division as C++ defines it: the quotient rounds towards 0 and the remainder
// takes the dividend's sign.
struct SignedQuotient {
  std::int64_t quotient = 0;
  std::int64_t remainder = 0;
};
SignedQuotient DivideSigned(std::int64_t dividend, std::int64_t divisor);

}  // namespace kavrel::dos16

// The pieces of the C++ standard library that live in its compiled part, which KAVREL.COM
// does not link: the functions the headers call where they would throw. Built without
// exceptions, the program ends on those paths: they mean a length beyond what the program
// ever asks for or a memory request that cannot be met. The program keeps no std::set or
// std::map, whose tree steps live in that compiled part too: it would not link with one.
#include <cstddef>

#include "runtime/dos16/dos16.h"

namespace std {

void __throw_bad_alloc() { kavrel::dos16::FatalNoMemory(); }
void __throw_bad_array_new_length() { kavrel::dos16::FatalNoMemory(); }
void __throw_length_error(const char*) { kavrel::dos16::FatalNoMemory(); }
void __throw_logic_error(const char* what) { kavrel::dos16::FatalError(what); }
void __throw_out_of_range_fmt(const char* what, ...) { kavrel::dos16::FatalError(what); }

}  // namespace std

extern "C" void __cxa_pure_virtual() { kavrel::dos16::FatalError("Pure virtual call."); }

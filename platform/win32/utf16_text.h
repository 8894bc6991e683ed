// Texts at the border of the Win32 layer: UTF-8 inside the programs, UTF-16 at the system's
// wide-character calls. Plain code, so it is tested on every host.
//
// A Windows name is a sequence of 16-bit units that need not be valid UTF-16: an unpaired
// surrogate is allowed. Such a unit travels inside as the three bytes UTF-8 would give its
// code point (the WTF-8 form), so that every name the system shows converts to UTF-8 and back
// to the very same units, and a name is never opened or renamed as another one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::win32 {

// The units of `text`. None when `text` is not UTF-8 in the form above: a stray continuation
// byte, a cut sequence, an over-long form, a code point past U+10FFFF, or a surrogate pair
// written as two three-byte sequences (which would make a second spelling of a name).
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

// The UTF-8 form of any sequence of units, unpaired surrogates included.
std::string Utf8FromUtf16(std::u16string_view text);

// How much of `text` can be converted now: all of it, less a multi-byte sequence cut off at
// its end, whose remaining bytes have yet to come.
std::size_t CompleteUtf8Length(std::string_view text);

}  // namespace kavrel::win32

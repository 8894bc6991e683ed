/*
 * Converts between UTF-8 and 16-bit units, strictly in one direction and without failure in the
 * other. Decoding takes a sequence's length from its lead byte, gathers the payload bits, then
 * rejects what has another spelling; encoding joins surrogate pairs first and writes each code
 * point in its shortest form. Both directions share the surrogate ranges, so they agree on what a
 * pair is. For text that arrives in pieces, the complete length is asked first, since decoding
 * refuses a cut sequence.
 */
#include "platform/win32/utf16_text.h"

#include <cstdint>

namespace kavrel::win32 {

namespace {

constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsHighSurrogate(char32_t unit) {
  return unit >= kFirstHighSurrogate && unit < kFirstLowSurrogate;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= kFirstLowSurrogate && unit <= kLastLowSurrogate;
}

// How many bytes a sequence that starts with `lead` has; 0 for a byte no sequence starts with.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start over-long forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The smallest code point each length may carry: anything below is an over-long form.
char32_t SmallestOfLength(std::size_t length) {
  switch (length) {
    case 2:
      return 0x80;
    case 3:
      return 0x800;
    case 4:
      return kFirstSupplementary;
    default:
      return 0;
  }
}

void AppendUtf8(std::string& text, char32_t point) {
  auto put = [&](std::uint32_t byte) { text += static_cast<char>(byte); };
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | (point >> 6));
    put(0x80 | (point & 0x3F));
  } else if (point < kFirstSupplementary) {
    put(0xE0 | (point >> 12));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  } else {
    put(0xF0 | (point >> 18));
    put(0x80 | ((point >> 12) & 0x3F));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  }
}

}  // namespace

std::optional<std::u16string> Utf16FromUtf8(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  bool afterHighSurrogate = false;  // the last sequence was a lone high surrogate
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: five bits for length 2, four for 3, three for 4. A
    // single byte is taken whole, as the mask would drop its bit 6.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if (!IsContinuation(next)) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < SmallestOfLength(length) || point > kLastCodePoint) return std::nullopt;
    // A pair has exactly one spelling: the four-byte one.
    if (afterHighSurrogate && IsLowSurrogate(point)) return std::nullopt;
    // Set anew for each sequence, so a character in between makes a following low surrogate
    // acceptable again.
    afterHighSurrogate = IsHighSurrogate(point);

    if (point < kFirstSupplementary) {
      units += static_cast<char16_t>(point);
    } else {
      // U+1F600 leaves the offset 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
      // 0x200, give 0xDE00.
      const char32_t offset = point - kFirstSupplementary;
      units += static_cast<char16_t>(kFirstHighSurrogate + (offset >> 10));
      units += static_cast<char16_t>(kFirstLowSurrogate + (offset & 0x3FF));
    }
    at += length;
  }
  return units;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char32_t unit = text[at];
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
      const char32_t low = text[++at];
      AppendUtf8(bytes, kFirstSupplementary + ((unit - kFirstHighSurrogate) << 10) +
                            (low - kFirstLowSurrogate));
    } else {
      AppendUtf8(bytes, unit);  // an unpaired surrogate keeps its own code point
    }
  }
  return bytes;
}

std::size_t CompleteUtf8Length(std::string_view text) {
  // The last sequence starts at most three bytes before the end.
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const std::size_t start = text.size() - back;
    const auto byte = static_cast<unsigned char>(text[start]);
    if (IsContinuation(byte)) continue;
    const std::size_t length = SequenceLength(byte);
    // After "E2 82" the lead is found at back 2 but needs three bytes, so the text is cut before
    // it. A byte that starts no sequence has length 0 and stays in, which leaves its refusal to
    // the conversion instead of waiting for bytes that cannot complete it.
    return length > back ? start : text.size();
  }
  return text.size();
}

}  // namespace kavrel::win32

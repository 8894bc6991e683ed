#include "platform/temporary_names.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

namespace kavrel {

namespace {

constexpr std::string_view kTemporaryMark = ".kavrel-";
constexpr std::string_view kNameAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 8;
constexpr std::size_t kCheckLength = 4;
// The part of the file's own name a temporary name carries, so that it stays within the
// 255 bytes a name may have.
constexpr std::size_t kNamePartLength = 200;

}  // namespace

namespace {

// Four letters or digits that depend on every byte of `text`.
std::string CheckLetters(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  std::string letters;
  for (std::size_t i = 0; i < kCheckLength; ++i) {
    letters += kNameAlphabet[hash % kNameAlphabet.size()];
    hash /= kNameAlphabet.size();
  }
  return letters;
}

bool InAlphabet(char c) { return kNameAlphabet.find(c) != std::string_view::npos; }

// Whether `text` has the shape of the end of a temporary name, from the mark on: the last
// text.size() characters of ".kavrel-" and the random and check letters.
bool ShapedLikeTail(std::string_view text) {
  const std::size_t tail = kTemporaryMark.size() + kRandomLength + kCheckLength;
  if (text.size() > tail) return false;
  const std::size_t from = tail - text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = from + i;
    if (at < kTemporaryMark.size() ? text[i] != kTemporaryMark[at] : !InAlphabet(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TemporaryName(std::string_view name) {
  thread_local std::mt19937_64 random([] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
           std::hash<std::thread::id>{}(std::this_thread::get_id());
  }());
  std::string temporary = ".";
  temporary += name.substr(0, kNamePartLength);
  temporary += kTemporaryMark;
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  for (std::size_t i = 0; i < kRandomLength; ++i) temporary += kNameAlphabet[pick(random)];
  temporary += CheckLetters(temporary);
  return temporary;
}

bool IsTemporaryName(std::string_view name) {
  const std::size_t tail = kTemporaryMark.size() + kRandomLength + kCheckLength;
  if (name.size() < 1 + tail || name.front() != '.') return false;
  if (!ShapedLikeTail(name.substr(name.size() - tail))) return false;
  return name.substr(name.size() - kCheckLength) ==
         CheckLetters(name.substr(0, name.size() - kCheckLength));
}

bool CouldEndTemporaryName(std::string_view suffix) {
  if (suffix.find(kTemporaryMark.substr(1)) != std::string_view::npos) return true;
  // A suffix that reaches back at least to the mark's '-' needs only a name ending in the
  // rest of the mark.
  const std::size_t tail = kTemporaryMark.size() + kRandomLength + kCheckLength;
  const std::size_t shortest = kRandomLength + kCheckLength + 1;
  for (std::size_t length = shortest; length <= std::min(tail, suffix.size()); ++length) {
    if (ShapedLikeTail(suffix.substr(suffix.size() - length))) return true;
  }
  return false;
}

}  // namespace kavrel

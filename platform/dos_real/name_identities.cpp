/*
 * Keeps a table of the names whose file has an identity other than the one made from the name, and
 * derives the identity of the rest from the key. Created and Renamed write through Set, Deleted
 * through Forget, so a name has at most one entry.
 */
#include "platform/dos_real/name_identities.h"

namespace kavrel {

namespace {

// FNV-1a, 64 bits.
constexpr std::uint64_t kHashStart = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001B3ULL;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

NameKey KeyOfFullName(std::string_view fullName) {
  NameKey key;
  if (fullName.size() >= 2 && fullName[1] == ':') {
    const char letter = Upper(fullName[0]);
    if (letter >= 'A' && letter <= 'Z') key.drive = static_cast<std::uint8_t>(letter - 'A' + 1);
  }
  key.hash = kHashStart;
  for (char c : fullName) {
    // Without the cast, a character above 127 could be sign-extended and change the upper bits of
    // the hash too.
    key.hash ^= static_cast<unsigned char>(Upper(c));
    key.hash *= kHashPrime;
  }
  return key;
}

NameIdentities::Entry* NameIdentities::Find(std::uint64_t name) {
  for (Entry& entry : carried_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

FileIdentity NameIdentities::Of(const NameKey& name) const {
  for (const Entry& entry : carried_) {
    if (entry.name == name.hash) return {entry.volume, entry.index};
  }
  return {name.drive, name.hash};
}

// The last entry fills the gap, so entries keep no order and a pointer from Find must not be used
// afterwards.
void NameIdentities::Forget(std::uint64_t name) {
  Entry* entry = Find(name);
  if (entry == nullptr) return;
  *entry = carried_.back();
  carried_.pop_back();
}

void NameIdentities::Set(const NameKey& name, const FileIdentity& identity) {
  // A file back under its own name needs no entry.
  if (identity == FileIdentity{name.drive, name.hash}) {
    Forget(name.hash);
    return;
  }
  const Entry entry{name.hash, identity.index, static_cast<std::uint32_t>(identity.volume)};
  if (Entry* existing = Find(name.hash)) {
    *existing = entry;
  } else {
    carried_.push_back(entry);
  }
}

void NameIdentities::Created(const NameKey& name) { Set(name, {kCreatedVolume, ++created_}); }

void NameIdentities::Renamed(const NameKey& from, const NameKey& to) {
  // The identity is read before Forget drops it. Renaming A to B and back leaves no entry for
  // either.
  const FileIdentity moved = Of(from);
  Forget(from.hash);
  Set(to, moved);
}

void NameIdentities::Deleted(const NameKey& name) { Forget(name.hash); }

}  // namespace kavrel

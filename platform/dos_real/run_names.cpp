#include "platform/dos_real/run_names.h"

namespace kavrel {

namespace {

// FNV-1a, 64 bits.
constexpr std::uint64_t kHashStart = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001B3ULL;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Spreads the hash's bits over the slot numbers (the low bits of FNV vary little for names
// that differ in their last letters only).
std::size_t SlotOf(std::uint64_t name, std::size_t capacity) {
  const std::uint64_t mixed = (name ^ (name >> 29)) * 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::size_t>((mixed ^ (mixed >> 32)) & (capacity - 1));
}

}  // namespace

NameKey KeyOfFullName(std::string_view fullName) {
  NameKey key;
  key.hash = kHashStart;
  for (char c : fullName) {
    key.hash ^= static_cast<unsigned char>(Upper(c));
    key.hash *= kHashPrime;
  }
  return key;
}

RunNames::RunNames(RecordStore& store) : store_(store) {
  const std::size_t slots = store.Slots();
  if (slots == 0) return;
  capacity_ = 1;
  while (capacity_ <= slots / 2) capacity_ *= 2;
}

std::size_t RunNames::Find(std::uint64_t name) const {
  if (capacity_ == 0) return capacity_;
  for (std::size_t slot = SlotOf(name, capacity_), walked = 0; walked < capacity_;
       slot = (slot + 1) & (capacity_ - 1), ++walked) {
    const NameRecord record = store_.Load(slot);
    if (record.state == kEmpty) return capacity_;
    if (record.state != kRemoved && record.name == name) return slot;
  }
  return capacity_;
}

NameOrigin RunNames::OriginOf(const NameKey& name) const {
  const std::size_t slot = Find(name.hash);
  if (slot == capacity_) return NameOrigin::kNone;
  return static_cast<NameOrigin>(store_.Load(slot).state - kFirstOrigin);
}

// Three quarters of the slots at most, so that a search always meets an empty slot soon.
bool RunNames::HasRoomFor(std::size_t names) const { return (used_ + names) * 4 <= capacity_ * 3; }

void RunNames::Put(const NameRecord& record) {
  if (const std::size_t slot = Find(record.name); slot != capacity_) {
    store_.Save(slot, record);
    return;
  }
  // Names are only added while there is room (the program asks before every file); a table
  // full all the same forgets nothing it knows, it only learns no more.
  if (!HasRoomFor(1)) return;
  for (std::size_t slot = SlotOf(record.name, capacity_);; slot = (slot + 1) & (capacity_ - 1)) {
    const NameRecord there = store_.Load(slot);
    if (there.state == kEmpty || there.state == kRemoved) {
      if (there.state == kEmpty) ++used_;
      store_.Save(slot, record);
      ++entries_;
      return;
    }
  }
}

void RunNames::Created(const NameKey& name) {
  Put({name.hash, 0, static_cast<std::uint8_t>(kFirstOrigin + int(NameOrigin::kMadeByRun))});
}

void RunNames::Renamed(const NameKey& from, const NameKey& to) {
  NameRecord moved{to.hash, from.hash,
                   static_cast<std::uint8_t>(kFirstOrigin + int(NameOrigin::kBackupOfThisRun))};
  if (const std::size_t slot = Find(from.hash); slot != capacity_) {
    const NameRecord old = store_.Load(slot);
    moved.state = old.state;
    moved.firstName = old.firstName;
  }
  Deleted(from);
  // A file back under the name it had when the run began is as it was.
  if (moved.state == kFirstOrigin + int(NameOrigin::kBackupOfThisRun) &&
      moved.firstName == to.hash) {
    Deleted(to);
    return;
  }
  Put(moved);
}

void RunNames::Clear() {
  if (used_ == 0) return;
  for (std::size_t slot = 0; slot < capacity_; ++slot) store_.Save(slot, {});
  entries_ = 0;
  used_ = 0;
}

void RunNames::Deleted(const NameKey& name) {
  const std::size_t slot = Find(name.hash);
  if (slot == capacity_) return;
  store_.Save(slot, {0, 0, kRemoved});
  --entries_;
}

}  // namespace kavrel

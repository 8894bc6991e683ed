// What one run of KAVREL.COM did to the names of a disk, and what it may therefore do to
// them. DOS keeps no file numbers a program can ask for, so a file is known by its full name
// (the "true name" DOS gives for a path):
// - a name the run created a file under (the temporary copy) is the run's own;
// - a file that was there when the run began and that the run gave a new name (the source
//   renamed to its backup name) is a backup of this run: nothing of the run may write to it
//   or delete it, so a backup made for one photo never makes way for another's;
// - a name the run renamed a created file to (the cleaned copy taking the source's name) is
//   the run's own too; a deletion or a rename away forgets the name; a file given back its
//   own first name is as it was.
//
// The table grows with every file the run cleans, so it lives in memory of its own outside
// the program's 64 KB (RecordStore): an open-addressing hash table of fixed records, which
// never needs a large piece of the program's heap. Plain C++: the tests run it over a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrel {

// A full name as the table knows it: a 64-bit hash of its letters, in either case.
struct NameKey {
  std::uint64_t hash = 0;
  friend bool operator==(const NameKey&, const NameKey&) = default;
};

// The key of a full name such as C:\PHOTOS\A.JPG; letters count in either case.
NameKey KeyOfFullName(std::string_view fullName);

enum class NameOrigin : std::uint8_t {
  kNone,             // the run did nothing to the name, or the file is under its own name
  kMadeByRun,        // a file the run created holds it
  kBackupOfThisRun,  // a file that was there before the run holds it under a new name
};

// One slot of the table.
struct NameRecord {
  std::uint64_t name = 0;
  // For a backup of this run: the key of the name the file had when the run began.
  std::uint64_t firstName = 0;
  std::uint8_t state = 0;  // kEmpty, kRemoved, or 1 + the NameOrigin
};

// Where the records are kept: a fixed number of slots, read and written one at a time.
class RecordStore {
 public:
  virtual ~RecordStore() = default;
  virtual std::size_t Slots() const = 0;
  virtual NameRecord Load(std::size_t slot) const = 0;
  virtual void Save(std::size_t slot, const NameRecord& record) = 0;
};

class RunNames {
 public:
  // Uses the store's slots up to the largest power of two; they must all be empty.
  explicit RunNames(RecordStore& store);

  NameOrigin OriginOf(const NameKey& name) const;
  // Whether the run made or renamed the file now under `name`.
  bool MadeByRun(const NameKey& name) const { return OriginOf(name) != NameOrigin::kNone; }
  // Whether the table can take `names` more entries.
  bool HasRoomFor(std::size_t names) const;

  // A new file now holds the name.
  void Created(const NameKey& name);
  void Renamed(const NameKey& from, const NameKey& to);
  void Deleted(const NameKey& name);
  // Forgets every name.
  void Clear();

  std::size_t Entries() const { return entries_; }
  std::size_t Capacity() const { return capacity_; }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kRemoved = 1;
  static constexpr std::uint8_t kFirstOrigin = 2;

  // The slot holding `name`, or capacity_ when there is none.
  std::size_t Find(std::uint64_t name) const;
  void Put(const NameRecord& record);

  RecordStore& store_;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t entries_ = 0;   // live records
  std::size_t used_ = 0;      // live and removed records: what the probes walk over
};

}  // namespace kavrel

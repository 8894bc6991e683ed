// File identities on DOS, which keeps no file numbers a program can ask for: a file is
// known by its full name (the "true name" DOS gives for a path), and a rename made through
// these services takes the file's identity along to the new name.
//
// So an open file's identity is that of the name it was opened by, as things stand now:
// - a name nothing was done to stands for the file that was there when the run began: its
//   identity is made from the name (its drive and a 64-bit hash of its full name);
// - a file the run created gets an identity of its own, never one a name stands for;
// - a rename hands the identity from the old name to the new one; a deletion drops it.
// The engine relies on this to tell a backup it made earlier in the run (a source renamed
// to its backup name) from an older one. Nothing else changes files while a DOS program
// runs, so the table sees every change that matters.
//
// The table holds an entry for each name that a creation or rename gave a file, kept in
// blocks, so that it never needs one large piece of memory.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/file_services.h"

namespace kavrel {

// A full name as the table knows it.
struct NameKey {
  std::uint8_t drive = 0;  // 1 for A:, 3 for C:, ...; 0 when the name holds none
  std::uint64_t hash = 0;
  friend bool operator==(const NameKey&, const NameKey&) = default;
};

// The key of a full name such as C:\PHOTOS\A.JPG; letters count in either case.
NameKey KeyOfFullName(std::string_view fullName);

class NameIdentities {
 public:
  // The identity of the file the name stands for now.
  FileIdentity Of(const NameKey& name) const;
  // A new file now holds the name.
  void Created(const NameKey& name);
  void Renamed(const NameKey& from, const NameKey& to);
  void Deleted(const NameKey& name);

  std::size_t Entries() const { return carried_.size(); }

 private:
  struct Entry {
    std::uint64_t name;
    std::uint64_t index;
    std::uint32_t volume;
  };
  // Identities of created files: a volume no drive number has.
  static constexpr std::uint32_t kCreatedVolume = 0x100;

  Entry* Find(std::uint64_t name);
  void Forget(std::uint64_t name);
  void Set(const NameKey& name, const FileIdentity& identity);

  std::deque<Entry> carried_;
  std::uint64_t created_ = 0;
};

}  // namespace kavrel

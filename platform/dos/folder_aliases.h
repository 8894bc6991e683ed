// The DOS names of one host folder, kept for the whole run.
//
// Every entry of the folder has one DOS name and no two entries share one. A host name of
// the 8.3 form is shown as itself upper-cased, unless another name of the folder differs
// from it only in case ("PHOTO.JPG" and "photo.jpg"): such case twins are all shown under
// their aliases, which depend on each spelling alone. So which twin came first never
// decides who gets the plain name; a twin that comes takes neither the plain name nor its
// backup from the file that had it; a twin killed between its two renames leaves its copies
// under its alias, out of the way of the other, which is shown under the plain name again
// in the next run; and the names of a folder come out the same whatever order the host
// lists them in. Host names that take their own names get them before any alias is made,
// so an alias never takes the name of a file that has it of its own.
//
// An alias is numbered ~1 unless it is taken: then the next free number, in listing order.
// It is taken only when two names of the folder really give the same alias (the same first
// two characters, checksum and extension) or a host file is named like it.
//
// A DOS name stays reserved for its host name when the file is deleted or renamed away: a
// file created or renamed under that DOS name later in the run takes the host name back.
// That is how a cleaned copy, written under a temporary name and then renamed to the
// source's DOS name, ends up under the source's own long host name. Within a run no entry
// ever changes its DOS name: a twin that comes during the run gets its alias, and the name
// that was there keeps its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

namespace kavrel {

class FolderAliases {
 public:
  struct Entry {
    std::string dosName;
    std::string hostName;
    bool present = true;  // a host file holds the name now
    // As the last listing of the folder found them.
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    FileTime modified;
  };

  // Brings the table up to date with a listing of the folder (all its entries, in any
  // order): listed host names are present, the others gone; new ones get their DOS names.
  void Update(std::vector<FoundEntry> listing);

  // The entry a DOS name (in any case) stands for or, failing that, the entry of exactly
  // that host name; none when the table knows neither.
  const Entry* Find(std::string_view name) const;

  // A host file of this name now exists, created or renamed to it.
  void Occupy(std::string_view hostName);
  // The host file of this name is gone, deleted or renamed away.
  void Vacate(std::string_view hostName);

  // The present entries in the host's listing order: by ASCII upper-cased host name.
  std::vector<const Entry*> Present() const;

 private:
  // Gives the host file its own name upper-cased, when it has the 8.3 form and the name is
  // free or only reserved for a file that is gone. False when it cannot.
  bool TakeOwnName(const FoundEntry& found);
  // Gives the host file the lowest free alias. False when none is left.
  bool TakeAlias(const FoundEntry& found);
  void Add(const FoundEntry& found, std::string dosName);
  static void Refresh(Entry& entry, const FoundEntry& found);
  // How many present entries are spelt `upperCased` in ASCII upper case.
  int PresentSpellings(std::string_view upperCased) const;

  std::deque<Entry> entries_;  // never shrinks: pointers to entries stay valid
  std::map<std::string, std::size_t, std::less<>> byDosName_;
  std::map<std::string, std::size_t, std::less<>> byHostName_;
  // Every entry under its host name upper-cased, for finding case twins.
  std::multimap<std::string, std::size_t, std::less<>> byUpperCasedName_;
  // Where the search for a free alias starts, by the alias's ~1 form: lower numbers of that
  // form are all taken, since DOS names stay reserved for the run.
  std::map<std::string, int, std::less<>> nextAliasNumber_;
};

}  // namespace kavrel

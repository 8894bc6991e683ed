#include "platform/dos/folder_aliases.h"

#include <algorithm>

#include "platform/dos/dos_names.h"
#include "platform/wildcard.h"

namespace kavrel {

namespace {

bool ListingOrderLess(const FoundEntry& a, const FoundEntry& b) {
  return NameOrderLess(a.name, b.name);
}

}  // namespace

void FolderAliases::Refresh(Entry& entry, const FoundEntry& found) {
  entry.present = true;
  entry.attributes = found.attributes;
  entry.size = found.size;
  entry.modified = found.modified;
}

void FolderAliases::Add(const FoundEntry& found, std::string dosName) {
  const std::size_t index = entries_.size();
  Entry& entry = entries_.emplace_back();
  entry.dosName = dosName;
  entry.hostName = found.name;
  Refresh(entry, found);
  byDosName_.emplace(std::move(dosName), index);
  byHostName_.emplace(found.name, index);
  byUpperCasedName_.emplace(DosUpperCase(found.name), index);
}

int FolderAliases::PresentSpellings(std::string_view upperCased) const {
  const auto [first, last] = byUpperCasedName_.equal_range(upperCased);
  return static_cast<int>(std::count_if(
      first, last, [&](const auto& spelling) { return entries_[spelling.second].present; }));
}

bool FolderAliases::TakeOwnName(const FoundEntry& found) {
  std::optional<std::string> own = DosNameOf(found.name);
  if (!own) return false;
  const auto holder = byDosName_.find(*own);
  if (holder == byDosName_.end()) {
    Add(found, std::move(*own));
    return true;
  }
  Entry& reserved = entries_[holder->second];
  if (reserved.present) return false;  // a case twin of a file that is there
  // Reserved for a host name that is gone: the file that has the name now takes it over
  // (the same name upper-cased, so it stays where byUpperCasedName_ has it).
  byHostName_.erase(reserved.hostName);
  reserved.hostName = found.name;
  byHostName_.emplace(found.name, holder->second);
  Refresh(reserved, found);
  return true;
}

bool FolderAliases::TakeAlias(const FoundEntry& found) {
  const std::optional<std::string> firstForm = DosAlias(found.name, 1);
  if (!firstForm) return false;
  int& next = nextAliasNumber_.try_emplace(*firstForm, 1).first->second;
  for (; next <= kDosAliasNumberMax; ++next) {
    std::optional<std::string> alias = DosAlias(found.name, next);
    if (alias && !byDosName_.contains(*alias)) {
      ++next;
      Add(found, std::move(*alias));
      return true;
    }
  }
  return false;  // no alias left: DOS does not see this file
}

void FolderAliases::Update(std::vector<FoundEntry> listing) {
  for (Entry& entry : entries_) entry.present = false;
  std::vector<FoundEntry> fresh;
  for (FoundEntry& found : listing) {
    if (const auto known = byHostName_.find(found.name); known != byHostName_.end()) {
      Refresh(entries_[known->second], found);
    } else {
      fresh.push_back(std::move(found));
    }
  }
  // In listing order, so that the same folder gets the same names in every run.
  std::sort(fresh.begin(), fresh.end(), ListingOrderLess);
  // Case twins are told by the whole folder as listed, before any fresh name is added.
  std::vector<std::string> upperCased;
  std::map<std::string, int, std::less<>> freshSpellings;
  for (const FoundEntry& found : fresh) {
    upperCased.push_back(DosUpperCase(found.name));
    ++freshSpellings[upperCased.back()];
  }
  std::vector<bool> twins;
  for (const std::string& upper : upperCased) {
    twins.push_back(PresentSpellings(upper) + freshSpellings[upper] > 1);
  }
  // Own names first, then the aliases.
  std::vector<std::size_t> aliased;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (twins[i] || !TakeOwnName(fresh[i])) aliased.push_back(i);
  }
  for (const std::size_t i : aliased) TakeAlias(fresh[i]);
}

const FolderAliases::Entry* FolderAliases::Find(std::string_view name) const {
  if (const auto dos = byDosName_.find(DosUpperCase(name)); dos != byDosName_.end()) {
    return &entries_[dos->second];
  }
  if (const auto host = byHostName_.find(name); host != byHostName_.end()) {
    return &entries_[host->second];
  }
  return nullptr;
}

void FolderAliases::Occupy(std::string_view hostName) {
  if (const auto known = byHostName_.find(hostName); known != byHostName_.end()) {
    entries_[known->second].present = true;
    return;
  }
  FoundEntry found;
  found.name = hostName;
  // A case twin of a present file gets its alias; the file there keeps its name.
  const bool twin = PresentSpellings(DosUpperCase(hostName)) > 0;
  if (twin || !TakeOwnName(found)) TakeAlias(found);
}

void FolderAliases::Vacate(std::string_view hostName) {
  if (const auto known = byHostName_.find(hostName); known != byHostName_.end()) {
    entries_[known->second].present = false;
  }
}

std::vector<const FolderAliases::Entry*> FolderAliases::Present() const {
  std::vector<const Entry*> present;
  for (const Entry& entry : entries_) {
    if (entry.present) present.push_back(&entry);
  }
  std::sort(present.begin(), present.end(),
            [](const Entry* a, const Entry* b) { return NameOrderLess(a->hostName, b->hostName); });
  return present;
}

}  // namespace kavrel

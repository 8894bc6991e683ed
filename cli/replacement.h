// Safe replacement of one file by its cleaned copy.
//
// The copy is made in the folder of the name it will take, as a file nobody else can have
// made or redirected: unnamed (O_TMPFILE) where the file system allows, so that a process
// killed while it writes leaves nothing behind; otherwise under a fresh random name, created
// exclusively and never through a link. The copy gets the source's owner and group (where
// the process may give them), its permission bits, extended attributes and nanosecond times,
// is flushed to the medium, and only then takes the name over in one rename: at every moment
// the name holds either the whole original or the whole copy. A copy that is not committed
// is removed when the Replacement goes.
//
// Every step returns an error text ("cannot create a file in the folder: No space left on
// device"), empty on success.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavrel::cli {

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
  UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return descriptor_; }
  bool Valid() const { return descriptor_ >= 0; }
  int Release();
  void Reset();

 private:
  int descriptor_ = -1;
};

// "what: strerror(error)".
std::string SystemError(std::string_view what, int error);

// Writes all of `bytes` at `offset`.
std::string WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::int64_t offset);
// Copies `length` bytes of `source` from `from` to `target` at `to`: inside the kernel where it
// can, else through a buffer. A source that ends early is an error: it changed while read.
std::string CopyAt(int source, std::int64_t from, int target, std::int64_t to, std::int64_t length);

class Replacement {
 public:
  // The copy that is to take `name` in the folder open as `folder` (a descriptor that stays
  // open while this object lives).
  Replacement(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Makes the empty copy, readable and writable by its owner only until the source's
  // attributes are given to it.
  std::string Create();
  int Descriptor() const { return file_.Get(); }

  // Owner and group where allowed, permission bits, extended attributes where the file
  // system and the process's rights allow: those of `source`, open with status `info`.
  std::string CopyAttributesFrom(int source, const struct stat& info);
  // The access and modification times of `info`, to the nanosecond. Last, since every write
  // sets the modification time.
  std::string SetTimesFrom(const struct stat& info);
  std::string Sync();

  // Puts the copy in the name's place. With `backupName`, the original file first gets that
  // name too (an older file of that name makes way), so that it stays.
  std::string Commit(const std::string* backupName);

 private:
  // Gives the copy a name of its own in the folder, when it has none yet.
  std::string Name();

  int folder_;
  std::string name_;
  UniqueFd file_;
  std::string temporaryName_;  // empty while the copy is unnamed
  bool committed_ = false;
};

// A random name for a file beside `name` that only kavrel makes: ".NAME.kavrel-XXXXXXXX".
std::string TemporaryName(std::string_view name);
bool IsTemporaryName(std::string_view name);

// Removes the copies a killed run left in `folder` under temporary names (regular files of
// this user only). Safe only while the folder is held against every other Kavrel process.
void RemoveLeftTemporaries(const std::string& folder);

}  // namespace kavrel::cli

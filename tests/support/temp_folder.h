// A fresh folder on the real file system for one test, removed with everything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full path of `name` inside the folder, as a string, its folders separated as the
  // system separates them ('/' in `name` becomes '\' on Windows).
  std::string operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
bool Exists(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);
void MakeReadOnly(const std::filesystem::path& path);
// Sets the last-write time (seconds since 1970, UTC) with a sub-second part.
void SetModificationTime(const std::filesystem::path& path, std::int64_t seconds,
                         std::int32_t nanoseconds = 0);
struct Timestamp {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
Timestamp ModificationTime(const std::filesystem::path& path);

}  // namespace kavrel::testing

// Values of HKEY_CLASSES_ROOT (file types, URL schemes) set for one test, and given back
// their former state when the object goes: an old value comes back, a new one goes, and so do
// the keys that were made for it, with everything under them.
//
// Writing there takes what Wine gives every program, or an administrator on Windows; a test
// skips where it cannot. (Wine, unlike Windows, does not show the current user's own classes
// under HKEY_CLASSES_ROOT, so they would not do.)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavrel::testing {

class ClassesRootValues {
 public:
  ClassesRootValues() = default;
  ~ClassesRootValues();
  ClassesRootValues(const ClassesRootValues&) = delete;
  ClassesRootValues& operator=(const ClassesRootValues&) = delete;

  // Sets the value `name` (empty: the default value) of the key `path` ("mailto\\shell\\open
  // \\command") to `text`, making the keys on the way. False when it cannot.
  bool Set(const std::wstring& path, const std::wstring& text, const std::wstring& name = {});

  // Whether the key `path` opens.
  static bool Exists(const std::wstring& path);

 private:
  struct Earlier {
    std::wstring path;
    std::wstring name;
    std::optional<std::wstring> text;  // none: there was no such value
  };
  std::vector<Earlier> values_;  // in the order they were set
  std::vector<std::wstring> madeKeys_;
};

}  // namespace kavrel::testing

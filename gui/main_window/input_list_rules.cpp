/*
 * Decides by extension which paths the input list accepts, and by index arithmetic which entry is
 * selected after a removal.
 */
#include "gui/main_window/input_list_rules.h"

#include <array>
#include <string>

#include "engine/designed/path_split.h"

namespace kavrel {

namespace {

constexpr std::array<std::string_view, 5> kAcceptedExtensions = {"JPG", "JPE", "JPEG", "JFIF",
                                                                 "JFI"};

}  // namespace

bool HasAcceptedExtension(std::string_view path) {
  const std::string extension = UpCaseStr(FSplit95(path).extension);
  for (const std::string_view accepted : kAcceptedExtensions) {
    if (extension == accepted) return true;
  }
  return false;
}

int SelectionAfterRemoval(int removedIndex, int remainingCount) {
  if (removedIndex >= 0 && removedIndex < remainingCount) return removedIndex;
  // With five entries, removing index 4 leaves 4 and selects 3; removing the only entry compares 0
  // with 0 and gives -1.
  if (removedIndex == remainingCount) return removedIndex - 1;
  return -1;
}

}  // namespace kavrel

// The pieces of the Windows toolchain that the desktop program and its tests rely on, each
// tried once; shared by the check program and the check tests.
#pragma once

#include <QString>
#include <span>

namespace smoke {

struct Outcome {
  bool worked = false;
  QString detail;
};

struct Check {
  const char* name;
  Outcome (*run)();
};

// Every check that needs no window.
std::span<const Check> Checks();

}  // namespace smoke

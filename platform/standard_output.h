// Where the console programs' text goes: the process's standard output, through the platform.
#pragma once

#include <string_view>

namespace kavrel {

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  // Writes the bytes as they are and pushes them out at once: a partial line shows before
  // the rest of it is known.
  virtual void Write(std::string_view bytes) = 0;
};

}  // namespace kavrel

// The console programs' main flow: banner, parameter test, search for the mask, one call of
// the engine per match, summary. Both console editions run it; what differs between them
// is in ConsoleEdition.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/designed/edition.h"
#include "engine/reporter.h"
#include "platform/file_services.h"

namespace kavrel {

struct ConsoleEdition {
  Edition engine;
  std::string_view bannerTitle;
  std::string_view usageProgram;  // the program file named in the usage line
  // The most characters a mask may have ("path not found" beyond); 0: no limit.
  std::size_t searchMaskLimit;
  // The directory part of the mask, which the names of the matches are joined to, for a
  // host whose paths have `style`.
  std::string (*maskFolder)(std::string_view mask, PathStyle style);
};

extern const ConsoleEdition kKavrel32;
extern const ConsoleEdition kKavrelDos;

// What a program does with the mask after the banner, before the search (KAVREL.COM
// finishes the cleanings an earlier run left half done).
using BeforeSearch = void (*)(std::string_view mask, FileServices& files, Reporter& out);

// Runs the program with its first command-line parameter (none when the command line has
// none). Returns the exit code, which is 0 on every path.
int RunConsoleBatch(const ConsoleEdition& edition, std::optional<std::string> firstParameter,
                    FileServices& files, Reporter& out, BeforeSearch beforeSearch = nullptr);

}  // namespace kavrel

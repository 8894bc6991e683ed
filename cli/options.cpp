/*
 * Turns the arguments of a run into a CommandLine: options to clean with, a request for the help
 * or version text, or the text of a usage error. ParseCommandLine lets getopt_long walk over its
 * own copy of the arguments, hands kind lists to ApplyKinds and SetKind, and job numbers to
 * JobCount. The first fault ends the parse through UsageError, while rules that join several
 * options wait until all are read. Nothing is printed here; RunKavrel writes the texts. getopt
 * keeps its state in process-wide variables, so calls may follow one another but must not overlap
 * on two threads.
 */
#include "cli/options.h"

#include "platform/temporary_names.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <string_view>

#include "engine/product.h"

namespace kavrel::cli {

namespace {

// The most threads -j may ask for: far more than any machine gives a file-bound job.
constexpr int kMostJobs = 1024;

// Long options without a short form.
enum LongOnly : int {
  // Starts above every character value, so these codes cannot collide with the short letters that
  // getopt_long returns, and the `optopt < 256` tests below can tell the two apart.
  kJson = 1000,
  kVerify,
  kKeep,
  kDrop,
  kDesigned,
  kBackup,
  kBreakHardLinks,
  kNoSync,
  kHelp,
  kVersion,
};

// The all-zero last entry ends the table for getopt_long and is counted in the array size. An
// optional_argument is taken only when joined by '=': in "--backup old" the word "old" is a path,
// not the suffix.
constexpr std::array<option, 15> kLongOptions{{
    {"recursive", no_argument, nullptr, 'r'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"json", no_argument, nullptr, kJson},
    {"verify", no_argument, nullptr, kVerify},
    {"keep", required_argument, nullptr, kKeep},
    {"drop", required_argument, nullptr, kDrop},
    {"designed", no_argument, nullptr, kDesigned},
    {"backup", optional_argument, nullptr, kBackup},
    {"output", required_argument, nullptr, 'o'},
    {"break-hardlinks", no_argument, nullptr, kBreakHardLinks},
    {"no-sync", no_argument, nullptr, kNoSync},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};
// The leading ':' makes getopt tell a missing argument (':') from an unknown option ('?').
constexpr const char* kShortOptions = ":rno:j:";

// Sets one named kind of --keep/--drop; false for a name that is none.
bool SetKind(Policy& policy, std::string_view name, bool keep) {
  struct Kind {
    std::string_view name;
    bool Policy::*field;
  };
  // A kind added here must also be added to the lists in the ApplyKinds message and in HelpText,
  // which are written out by hand.
  static constexpr std::array<Kind, 8> kKinds{{
      {"icc", &Policy::icc},
      {"orientation", &Policy::orientation},
      {"exif", &Policy::exif},
      {"xmp", &Policy::xmp},
      {"iptc", &Policy::iptc},
      {"comment", &Policy::comment},
      {"trailer", &Policy::trailer},
      {"thumbnail", &Policy::thumbnail},
  }};
  bool found = false;
  // No early exit on a match, because "all" has to reach every row.
  for (const Kind& kind : kKinds) {
    if (name == "all" || name == kind.name) {
      policy.*kind.field = keep;
      found = true;
    }
  }
  return found;
}

// Applies a comma-separated list of kinds; the error names the first unknown one.
std::string ApplyKinds(Policy& policy, std::string_view list, bool keep) {
  const char* option = keep ? "--keep" : "--drop";
  if (list.empty()) return std::string(option) + " needs a list of kinds";
  while (true) {
    // Without a comma the position is npos, and substr(0, npos) yields the rest of the list. Empty
    // names are refused as unknown: "icc," first sets icc, then looks up "" and fails. The policy
    // is then half changed, which does no harm since the caller drops it with the error.
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (!SetKind(policy, name, keep)) {
      return std::string("unknown kind '") + std::string(name) + "' in " + option +
             " (kinds: icc, orientation, exif, xmp, iptc, comment, trailer, thumbnail, all)";
    }
    if (comma == std::string_view::npos) return {};
    list.remove_prefix(comma + 1);
  }
}

// The whole text must be a decimal number in range: "8" gives 8, while "8x" stops before the end,
// "-3" and "0" fall below 1, "1025" is above the limit, and a number too large for int sets an
// error. Zero has to be refused, as Options uses it for one job per processor.
std::optional<int> JobCount(std::string_view text) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > kMostJobs) {
    return std::nullopt;
  }
  return count;
}

// Builds a fresh CommandLine, so no options read before the fault reach the caller.
CommandLine UsageError(std::string error) {
  CommandLine line;
  line.action = Action::kUsageError;
  line.error = std::move(error);
  return line;
}

// What getopt stopped at, as the user wrote it.
std::string Offending(const std::vector<char*>& argv, int optionIndex) {
  // getopt has already moved its index past the word, hence the step back by one. The upper bound
  // leaves out the null pointer that ends argv.
  if (optionIndex >= 1 && optionIndex <= static_cast<int>(argv.size()) - 1 &&
      argv[optionIndex - 1] != nullptr) {
    return argv[optionIndex - 1];
  }
  return {};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // getopt wants writable C strings with the program name in front; it reorders the
  // pointers (not the strings) to put the operands last.
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.emplace_back("kavrel");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `storage`, so it must be complete before this loop and
  // must not grow afterwards.
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  CommandLine line;
  Options& options = line.options;
  // The policy alone cannot show that a list was given, since a list may set a field to the value
  // it already had.
  bool kindsGiven = false;
  opterr = 0;  // the messages are ours
  optind = 0;  // 0, not 1: glibc starts over completely
  while (true) {
    const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), nullptr);
    if (code == -1) break;
    switch (code) {
      case 'r':
        options.recursive = true;
        break;
      case 'n':
        options.dryRun = true;
        break;
      case kJson:
        options.json = true;
        break;
      case kVerify:
        options.verify = true;
        break;
      case kKeep:
      case kDrop:
        kindsGiven = true;
        // Lists act in the order given, each on what the previous ones left: "--drop=all
        // --keep=icc" ends with icc as the only listed kind kept, the reverse order with none.
        if (std::string error = ApplyKinds(options.policy, optarg, code == kKeep); !error.empty()) {
          return UsageError(std::move(error));
        }
        break;
      case kDesigned:
        options.policy.designed = true;
        break;
      case kBackup:
        // A bare --backup has no optarg and gets the default; "--backup=" has an empty one and is
        // refused below.
        options.backupSuffix = optarg != nullptr ? optarg : kDefaultBackupSuffix;
        if (options.backupSuffix->empty() || options.backupSuffix->find('/') != std::string::npos) {
          return UsageError("the backup suffix must be a non-empty text without '/'");
        }
        // The next run would take such a backup for a copy a killed run left, and remove it.
        if (CouldEndTemporaryName(*options.backupSuffix)) {
          return UsageError("the backup suffix '" + *options.backupSuffix +
                            "' could make names like kavrel's own temporary files");
        }
        break;
      case 'o':
        options.outputFolder = optarg;
        // An empty outputFolder means replacing the sources, so letting an empty value through
        // would clean in place what the user wanted copied.
        if (options.outputFolder.empty()) return UsageError("-o needs a folder");
        break;
      case kBreakHardLinks:
        options.breakHardLinks = true;
        break;
      case kNoSync:
        options.noSync = true;
        break;
      case 'j': {
        const std::optional<int> jobs = JobCount(optarg);
        if (!jobs) {
          return UsageError("-j needs a number of jobs from 1 to " + std::to_string(kMostJobs) +
                            ", not '" + optarg + "'");
        }
        options.jobs = *jobs;
        break;
      }
      case kHelp:
        // Returns at once: later arguments are not looked at and no PATH is needed, but a fault
        // standing before --help still wins.
        line.action = Action::kShowHelp;
        return line;
      case kVersion:
        line.action = Action::kShowVersion;
        return line;
      case ':':
        // The word is looked at before optopt because --output and --jobs share their codes with
        // -o and -j; optopt alone would report the short letter for them. For a bundle such as
        // "-nj" the word does not start with "--", and the letter 'j' is named.
        if (const std::string given = Offending(argv, optind); given.starts_with("--")) {
          return UsageError("option '" + given + "' requires an argument");
        }
        if (optopt != 0 && optopt < 256) {
          return UsageError(std::string("option requires an argument -- '") +
                            static_cast<char>(optopt) + "'");
        }
        return UsageError("option '" + Offending(argv, optind) + "' requires an argument");
      default:
        // glibc sets optopt to the letter for an unknown short option and to 0 for an unknown long
        // one: "-nx" is reported as 'x', "--frob" as the whole word.
        if (optopt != 0 && optopt < 256) {
          return UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        }
        return UsageError("unrecognized option '" + Offending(argv, optind) + "'");
    }
  }
  // By now getopt has moved the operands behind the options, so they start at optind. They are
  // copied as strings, since argv ends with this call.
  for (int index = optind; index < argc; ++index) options.paths.emplace_back(argv[index]);

  if (options.paths.empty()) return UsageError("missing PATH: name the photos or folders to clean");
  // Checked after the loop so that the order of --designed and the lists does not matter.
  if (options.policy.designed && kindsGiven) {
    return UsageError("--designed makes its own cut; it takes no --keep or --drop");
  }
  if (options.backupSuffix && !options.outputFolder.empty()) {
    return UsageError("--backup and -o exclude each other: with -o the source stays as it is");
  }
  return line;
}

// The raw string ends at the first closing parenthesis followed directly by a double quote, so the
// text must not contain that pair.
std::string HelpText() {
  return R"(Usage: kavrel [OPTION]... PATH...
Remove metadata from JPEG files without decoding or touching their image data.

By default kavrel keeps what a photo needs to look exactly as before: the image
data, the colour profile (ICC) and the orientation (as a minimal Exif segment),
and removes everything else: camera data and GPS (Exif), XMP, IPTC, comments,
thumbnails, and what stands after the image (motion-photo videos, MPF images).
Every cleaned file starts with a normalised JFIF header. Each PATH is a file, or
with -r a folder whose JPEG files (.jpg .jpeg .jpe .jfif .jfi) are cleaned.
PATH - cleans standard input to standard output.

  -r, --recursive        clean the JPEG files in the folders named, and below
  -n, --dry-run          show, segment by segment, what would be removed; write
                           nothing
      --json             report one JSON object per file on standard output
      --verify           read each written file back and check it before it
                           replaces the source
      --keep=LIST        also keep these kinds (comma-separated)
      --drop=LIST        also remove these kinds
                           kinds: icc, orientation, exif, xmp, iptc, comment,
                           trailer, thumbnail, all
      --designed         make exactly the cut of kavrel32 instead
      --backup[=SUFFIX]  keep the original under its name plus SUFFIX (~)
  -o, --output=DIR       write the cleaned files into DIR (mirroring the
                           folders under -r); the sources stay as they are;
                           -o - writes the one file named to standard output
      --break-hardlinks  clean a file that has other hard links, under the
                           name given only (the other names keep the original)
      --no-sync          do not wait for each new name to reach the disk
                           (faster; see the manual for what it risks)
  -j, --jobs=N           clean N files at a time (default: one per processor)
      --help             show this help and exit
      --version          show the version and exit

The cleaned file is written beside the source and takes its name in one step:
the source is replaced whole or not at all, and a file saved under the name
meanwhile is put back, never replaced. The cleaned file keeps the source's
permissions, owner and group (where allowed), times and extended attributes. A
symbolic link named is followed and the file it names is cleaned; the link stays
a link.

Exit status: 0 when every file was cleaned or already clean, 1 when some file
could not be cleaned, 2 for a wrong command line.

Examples:
  kavrel -n -r ~/Pictures        show what would be removed, write nothing
  kavrel -r ~/Pictures           clean every photo in ~/Pictures and below
  kavrel --keep=exif photo.jpg   remove everything but the Exif data and colours
  kavrel -r -o clean/ holiday/   write cleaned copies into clean/
  curl -s URL | kavrel - > clean.jpg   clean a download on its way
)";
}

std::string VersionText() {
  return "kavrel " + std::string(product::kVersion) + "\n" +
         std::string(product::kCopyrightNotice) + "\n";
}

}  // namespace kavrel::cli

// The MS-DOS services KAVREL works through, over the file services of the host.
//
// A DOS program sees a folder as 8.3 names and gets DOS error numbers; this layer gives it
// that view of a host folder and maps every call back to the host file it concerns:
// - Paths: the folder part ends at the last '\', '/' or ':' and holds at most 67 characters
//   (a longer one is "path not found", 3). '\' and '/' both separate folders; a drive letter
//   ("C:") names no drive on this host: "invalid drive", 15. The folder is the host's, as
//   typed; only the last component is a DOS name.
// - Names: a search lists every match under its DOS name (FolderAliases: the 8.3 host name
//   upper-cased, or an alias), at most 12 characters. A DOS name given to open, create,
//   rename or delete stands for the host file it was shown for, in any case; a name the
//   folder does not hold is a new host name, taken as given. So a cleaned file keeps its
//   long host name, and the temporary and backup files are made under the DOS names built
//   from it. The names of a folder are kept for the whole run.
// - A search takes a fresh listing of the folder when it starts, keeps the entries whose DOS
//   name or host name matches the mask and whose attributes the search asks for (hidden,
//   system and directory entries only when asked), and hands them out in the host's order:
//   by upper-cased host name, as kavrel32 gets them. Nothing needs closing.
// - Error numbers: dos_errors.h. A rename onto an existing name is "access denied" (5),
//   also when the name exists only in another case on the host.
// - File times pass through unchanged. The host file system keeps any date, also before
//   1980 or after 2107 where the DOS format ends, so packing a time into the DOS format here
//   would lose it; the engine keeps the 2-second resolution, computed in UTC.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/dos/folder_aliases.h"
#include "platform/file_services.h"
#include "platform/standard_output.h"

namespace kavrel {

inline constexpr std::size_t kDosFolderLength = 67;

class DosFileServices final : public FileServices {
 public:
  explicit DosFileServices(FileServices& host) : host_(host) {}

  OpenResult Open(std::string_view path, OpenMode mode) override;
  OpenResult Create(std::string_view path, const FileAccess& access) override;
  IoResult Delete(std::string_view path) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  // DOS has no such service; it is offered all the same, with the rules of Create for the
  // new name.
  IoResult Replace(std::string_view from, std::string_view to) override;
  // DOS has no links either; over a host that has them, the second name is offered as well,
  // with the rules of Rename for the new name.
  IoResult Link(std::string_view from, std::string_view to) override;
  AttributesResult GetAttributes(std::string_view path) override;
  IoResult SetAttributes(std::string_view path, FileAttributes attributes) override;
  FindResult FindFirst(std::string_view mask, std::uint32_t attributes) override;
  // The host's lock on the host folder: KAVREL and the other programs hold the same folder.
  LockResult LockFolder(std::string_view folder) override;
  // The host's syncs of the host file and folder a DOS name stands for.
  IoResult SyncFile(std::string_view path) override;
  IoResult SyncFolder(std::string_view folder) override;
  IoResult SyncFileSystem(std::string_view folder) override;

 private:
  // One path as the host knows it: the host folder, its names, and the last component.
  struct Place {
    IoResult code = io::kOk;  // non-zero: the path is no DOS path on this host
    std::string hostFolder;   // with its trailing '/', empty for the current folder
    FolderAliases* names = nullptr;
    std::string name;  // the last component, as given
  };
  // The host file an existing name stands for, and whether it is there now.
  struct HostName {
    std::string name;
    bool present = false;
  };

  // Splits a path into its host folder and last component; no table of names yet.
  static Place Split(std::string_view path);
  // Splits a path and finds its folder's table of names, listing the folder when the run
  // meets it for the first time (unless the caller lists it anyway).
  Place Locate(std::string_view path, bool listNewFolder = true);
  // Lists the host folder into its table of names.
  IoResult List(const std::string& hostFolder, FolderAliases& names);
  static HostName Resolve(const Place& place);
  static std::string HostPath(const Place& place, std::string_view hostName);
  enum class Naming { kRename, kReplace, kLink };
  IoResult Move(std::string_view from, std::string_view to, Naming naming);

  FileServices& host_;
  std::map<std::string, FolderAliases, std::less<>> folders_;
};

// Standard output as DOS function 40h gives it: every piece written at once, in writes of at
// most 65535 bytes.
class DosStandardOutput final : public StandardOutput {
 public:
  explicit DosStandardOutput(StandardOutput& host) : host_(host) {}
  void Write(std::string_view bytes) override;

 private:
  StandardOutput& host_;
};

}  // namespace kavrel

#include "gui/processing/log_file.h"

#include <QFileInfo>

#include <span>
#include <string>

#include "gui/common/path_text.h"
#include "gui/common/whole_files.h"

namespace kavrel {

namespace {

// The file that saving under `path` writes: the one a symbolic link there leads to, or the
// name itself.
std::string SavedLogTarget(std::string_view path) {
  const QFileInfo chosen(PathText(path));
  if (!chosen.isSymLink()) return std::string(path);
  // The whole chain of links where it ends in a file; a link to nothing yet names the file
  // to be made.
  const QString target = chosen.exists() ? chosen.canonicalFilePath() : chosen.symLinkTarget();
  return PathBytes(target);
}

}  // namespace

IoResult SaveLogFile(FileServices& files, std::string_view path, std::string_view bytes) {
  const std::string target = SavedLogTarget(path);
  // Creating a file takes its name away from whatever held it first.
  if (IsSpecialFile(target)) return io::kAccessDenied;
  FileAccess access;
  if (const OpenResult old = files.Open(target, OpenMode::kRead); old.code == io::kOk) {
    access = old.file->Access();
  }
  const OpenResult created = files.Create(target, access);
  if (created.code != io::kOk) return created.code;
  if (const IoResult written = created.file->Write(std::as_bytes(std::span(bytes)));
      written != io::kOk) {
    return written;
  }
  return created.file->Close();
}

}  // namespace kavrel

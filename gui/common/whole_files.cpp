#include "gui/common/whole_files.h"

#include <QFileInfo>

#include <span>

#include "gui/common/path_text.h"

namespace kavrel {

namespace {

// What is read at a time once the file turns out longer than its size said.
constexpr std::int64_t kGrowthBlock = 64 * 1024;

}  // namespace

bool IsSpecialFile(std::string_view path) {
  const QFileInfo info(PathText(path));
  return info.exists() && !info.isFile() && !info.isDir();
}

WholeFile ReadWholeFile(FileServices& files, std::string_view path) {
  if (IsSpecialFile(path)) return {io::kAccessDenied, {}};
  const OpenResult opened = files.Open(path, OpenMode::kRead);
  if (opened.code != io::kOk) return {opened.code, {}};
  const SizeResult size = opened.file->Size();
  if (size.code != io::kOk) return {size.code, {}};
  QByteArray bytes;
  // One byte more than the size: a read that comes up short has met the end of the file.
  std::int64_t wanted = size.size + 1;
  for (;;) {
    const qsizetype held = bytes.size();
    bytes.resize(held + static_cast<qsizetype>(wanted));
    const ReadResult read = opened.file->Read(
        std::as_writable_bytes(std::span(bytes.data() + held, static_cast<std::size_t>(wanted))));
    if (read.code != io::kOk) return {read.code, {}};
    bytes.resize(held + static_cast<qsizetype>(read.count));
    if (read.count < wanted) return {io::kOk, bytes};
    wanted = kGrowthBlock;
  }
}

}  // namespace kavrel

#include "gui/standard_dialogs/name_only_icon_provider.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>

namespace kavrel {

namespace {

QMimeType TypeByName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (info.isRoot()) return icon(Drive);
  if (info.isDir()) return icon(Folder);
  const QIcon plain = icon(File);
  if (!info.isFile()) return plain;  // a pipe, a device, a socket: no type to show
  const QMimeType type = TypeByName(info);
  return type.isDefault() ? plain : QIcon::fromTheme(type.iconName(), plain);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  // Folders, drives, links and special files are told apart without reading anything.
  if (!info.isFile()) return QFileIconProvider::type(info);
  const QMimeType type = TypeByName(info);
  return type.comment().isEmpty() ? type.name() : type.comment();
}

NameOnlyIconProvider& NameOnlyIconProvider::Shared() {
  static auto* const provider = new NameOnlyIconProvider;
  return *provider;
}

}  // namespace kavrel

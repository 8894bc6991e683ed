// Icons and type names for the file dialogs, told from names alone.
//
// Qt's own provider reads a file's first bytes when its name does not tell its type. A
// dialog that lists /proc, or a folder holding a pipe or a device, then waits for ever on a
// read that never returns, and takes the program with it. This one never opens a file: a
// folder gets the folder icon, a file the icon of the type its extension names, or the plain
// file icon.
#pragma once

#include <QFileIconProvider>

namespace kavrel {

class NameOnlyIconProvider final : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;

  // The one provider every dialog uses. It holds no state and is never destroyed, so a
  // dialog's background lister can use it until its very end.
  static NameOnlyIconProvider& Shared();
};

}  // namespace kavrel

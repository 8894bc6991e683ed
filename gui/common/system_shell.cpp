#include "gui/common/system_shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPalette>
#include <QUrl>

namespace kavrel {

void SystemBeep() { QApplication::beep(); }

void ShowStopMessageBox(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::critical(owner, title, text, QMessageBox::Ok);
}

void OpenInShell(QWidget*, const QUrl& document) { QDesktopServices::openUrl(document); }

// Linux desktops have no workspace colour of their own; the palette's dark shade is the grey
// the design means.
QColor ApplicationWorkspaceColour() { return QApplication::palette().color(QPalette::Dark); }

}  // namespace kavrel

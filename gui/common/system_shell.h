// What the windows ask of the desktop they run on beside files: the beep at the end of a
// batch, a blocking message with the stop icon, handing a web or mail address to the user's
// browser or mail program, and the colour of an application's workspace. Chosen by the
// build: system_shell_windows.cpp calls Windows itself (MessageBeep, MessageBoxW,
// ShellExecuteW, GetSysColor), system_shell.cpp asks Qt, which asks the Linux desktop.
#pragma once

#include <QColor>

class QString;
class QUrl;
class QWidget;

namespace kavrel {

// The system's default beep.
void SystemBeep();

// A message box titled `title` with `text`, an OK button and the stop icon, owned by `owner`;
// returns once the user has closed it.
void ShowStopMessageBox(QWidget* owner, const QString& title, const QString& text);

// Asks the desktop to open `document` with its default action, in a normal window; `owner`
// is the window that asks. Whether that worked is not looked at.
void OpenInShell(QWidget* owner, const QUrl& document);

// The colour of the ground behind an application's documents (the design's
// application-workspace colour).
QColor ApplicationWorkspaceColour();

}  // namespace kavrel

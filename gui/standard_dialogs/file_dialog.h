// The program's file and folder dialog: Qt's own, drawn without reading any file, and
// taking a wildcard pattern typed into its name field as the user's wish to see those files.
// On Windows the system's own dialog does both itself, and is the one its users know.
#pragma once

#include <QFileDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace kavrel {

struct TypedPattern;

class FileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // A dialog titled `title` that opens in `folder`.
  FileDialog(QWidget* owner, const QString& title, const QString& folder);

  // Open or Save, or Enter in the name field. A typed pattern ("*", "*.png", "sub/*.gif")
  // lists the files that match it, in its own entry of the type list, and the dialog stays
  // open; anything else is Qt's to accept or to refuse.
  void accept() override;

 private:
  void ShowTypedPattern(const TypedPattern& typed);
  void LetPatternBeAccepted();
  QLineEdit* NameField() const;
  QPushButton* AcceptButton() const;

  QString typedFilter_;  // the type-list entry of the last typed pattern; empty for none
};

}  // namespace kavrel

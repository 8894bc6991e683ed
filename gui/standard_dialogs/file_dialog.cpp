#include "gui/standard_dialogs/file_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

#include "gui/common/ui_text.h"
#include "gui/standard_dialogs/name_only_icon_provider.h"
#include "gui/standard_dialogs/typed_pattern.h"

namespace kavrel {

namespace {

// The names Qt gives the parts of its file dialog.
constexpr char kNameFieldName[] = "fileNameEdit";
constexpr char kButtonBoxName[] = "buttonBox";

std::optional<TypedPattern> PatternIn(const QLineEdit* field) {
  if (field == nullptr) return std::nullopt;
  return ParseTypedPattern(field->text());
}

}  // namespace

FileDialog::FileDialog(QWidget* owner, const QString& title, const QString& folder)
    : QFileDialog(owner, title, folder) {
  // Before the event loop runs again, so that the listing of `folder` is drawn by name too.
  setIconProvider(&NameOnlyIconProvider::Shared());
  if (QLineEdit* field = NameField()) {
    // After Qt has judged the typed text: a pattern names no file, yet it may be accepted.
    connect(field, &QLineEdit::textChanged, this, &FileDialog::LetPatternBeAccepted);
  }
}

QLineEdit* FileDialog::NameField() const { return findChild<QLineEdit*>(UiText(kNameFieldName)); }

QPushButton* FileDialog::AcceptButton() const {
  const auto* buttons = findChild<QDialogButtonBox*>(UiText(kButtonBoxName));
  if (buttons == nullptr) return nullptr;
  for (QAbstractButton* button : buttons->buttons()) {
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
      return qobject_cast<QPushButton*>(button);
    }
  }
  return nullptr;
}

void FileDialog::LetPatternBeAccepted() {
  if (fileMode() == Directory || !PatternIn(NameField())) return;
  if (QPushButton* button = AcceptButton()) button->setEnabled(true);
}

void FileDialog::accept() {
  if (fileMode() != Directory) {
    if (const std::optional<TypedPattern> typed = PatternIn(NameField())) {
      ShowTypedPattern(*typed);
      return;
    }
  }
  QFileDialog::accept();
}

void FileDialog::ShowTypedPattern(const TypedPattern& typed) {
  if (!typed.folder.isEmpty()) {
    const QString folder = directory().absoluteFilePath(typed.folder);
    // A folder that is not there: Qt says so, as it does for a file that is not there.
    if (!QFileInfo(folder).isDir()) {
      QFileDialog::accept();
      return;
    }
    setDirectory(folder);
  }
  // The typed patterns get an entry of their own beside the designed ones, so the user sees
  // what the list shows and can go back; a later pattern takes the earlier one's place.
  // The entry reads as typed: "*.png;*.gif (*.png *.gif)" shows as "*.png;*.gif".
  QStringList filters = nameFilters();
  filters.removeAll(typedFilter_);
  typedFilter_ = typed.patterns.join(u';') + QStringLiteral(" (") + typed.patterns.join(u' ') +
                 QStringLiteral(")");
  filters.push_back(typedFilter_);
  setNameFilters(filters);
  selectNameFilter(typedFilter_);
  if (QLineEdit* field = NameField()) field->clear();
}

}  // namespace kavrel

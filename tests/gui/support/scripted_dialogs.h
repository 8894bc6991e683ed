// Dialogs that answer from a script instead of asking a person, and record what they were
// asked. A test can also run a step while a dialog "is open", to look at the window then.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "gui/standard_dialogs/dialogs.h"

namespace kavrel::testing {

class ScriptedDialogs final : public Dialogs {
 public:
  struct Question {
    enum class Kind { kFiles, kFolder, kStopMessage, kSaveFile, kShellOpen } kind;
    QString title;       // the dialog's title or caption
    QString detail;      // the filter of a file dialog, the text of a message box, an address
    QString proposed{};  // the name a save-file dialog proposed
  };

  void AnswerFiles(std::optional<QStringList> files) { files_.push_back(std::move(files)); }
  void AnswerFolder(std::optional<QString> folder) { folders_.push_back(std::move(folder)); }
  void AnswerSaveFile(std::optional<QString> file) { saveFiles_.push_back(std::move(file)); }
  // Runs `step` whenever a dialog opens, before it answers.
  void WhileOpen(std::function<void()> step) { whileOpen_ = std::move(step); }

  const std::vector<Question>& Questions() const { return questions_; }

  std::optional<QStringList> ChooseFiles(QWidget*, const QString& title,
                                         const QString& filter) override {
    Ask({Question::Kind::kFiles, title, filter});
    return Next(files_);
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString& caption) override {
    Ask({Question::Kind::kFolder, caption, {}});
    return Next(folders_);
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const QString& title, const QString& filter,
                                        const QString& proposedName) override {
    Ask({Question::Kind::kSaveFile, title, filter, proposedName});
    return Next(saveFiles_);
  }
  void ShowStopMessage(QWidget*, const QString& title, const QString& text) override {
    Ask({Question::Kind::kStopMessage, title, text});
  }
  // Opens nothing: records the address the desktop was handed.
  void ShellOpen(QWidget*, const QUrl& document) override {
    Ask({Question::Kind::kShellOpen, {}, document.toString()});
  }

 private:
  void Ask(Question question) {
    questions_.push_back(std::move(question));
    if (whileOpen_) whileOpen_();
  }
  // An unscripted dialog is cancelled.
  template <typename Answer>
  static std::optional<Answer> Next(std::deque<std::optional<Answer>>& answers) {
    if (answers.empty() || !answers.front().has_value()) {
      if (!answers.empty()) answers.pop_front();
      return std::nullopt;
    }
    Answer answer = *answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<std::optional<QStringList>> files_;
  std::deque<std::optional<QString>> folders_;
  std::deque<std::optional<QString>> saveFiles_;
  std::function<void()> whileOpen_;
  std::vector<Question> questions_;
};

}  // namespace kavrel::testing

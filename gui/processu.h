// TProcess: the dialog a batch runs behind.
//
// This is the dialog's frame: Start hands it the batch (the list's paths and the settings,
// copied), shows it without making it modal, and gets the main window back when it closes.
// The worker, the progress, pause, stop, the summary and the log come with the processing
// work itself.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "engine/clean_options.h"

class QLabel;
class QPushButton;

namespace kavrel {

class TProcess : public QDialog {
  Q_OBJECT

 public:
  // `mainWindow` is the window the dialog belongs to: it stands above it and is centred
  // over it. The dialog is a window of its own, so that disabling the main window while a
  // batch runs leaves the dialog usable.
  explicit TProcess(QWidget& mainWindow);

  // Takes the batch's inputs: copies, so nothing done in the main window later reaches it.
  void TakeBatch(std::vector<std::string> paths, CleanOptions options);
  const std::vector<std::string>& BatchPaths() const { return paths_; }
  const CleanOptions& BatchOptions() const { return options_; }

  void done(int result) override;

 signals:
  // The dialog has closed: the main window is to be given back.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget& mainWindow_;
  QLabel* placeholder_;
  QPushButton* cancel_;
  std::vector<std::string> paths_;
  CleanOptions options_;
  bool shownBefore_ = false;
};

}  // namespace kavrel

// A stand-in for the user's browser and mail program: the test program itself, registered
// with the shell for a URL scheme of the current user's, writes down the document the shell
// hands it, so a test sees what reached the shell.
#pragma once

#include <QString>

#include <string>

#include "tests/gui/windows/classes_root_values.h"

namespace kavrel::testing {

inline constexpr char kRecordShellOpen[] = "--record-shell-open";

// In the recorder's process: writes the document of its command line (`--record-shell-open
// FILE DOCUMENT`, read as Windows gave it, in UTF-16) into FILE. False when it cannot.
bool RecordShellOpen();

// Makes the recorder the program that opens `scheme` ("mailto", "https"), writing into `file`,
// for as long as it lives; the scheme's keys are as they were afterwards. Claimed() is false
// where the registry cannot be written.
class ShellRecorder {
 public:
  ShellRecorder(const std::wstring& scheme, QString file);

  bool Claimed() const { return claimed_; }
  // What the shell handed the recorder; empty while nothing came.
  QString Recorded() const;

 private:
  ClassesRootValues classes_;
  QString file_;
  bool claimed_ = false;
};

}  // namespace kavrel::testing

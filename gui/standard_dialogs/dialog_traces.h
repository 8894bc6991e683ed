// What Qt's file dialog leaves behind in the user's settings merely by being made.
//
// Each file dialog reads its last state through a settings object of Qt's own, and on Windows
// making that object creates two empty registry keys (Software\QtProject and its
// OrganizationDefaults in HKEY_CURRENT_USER) even when nothing is ever written to them.
// kavrel95 stores nothing, so the keys that were not there when the program started are taken
// away again when it ends, as long as they hold nothing. Elsewhere nothing is left behind and
// this does nothing.
#pragma once

namespace kavrel {

class FileDialogTraces {
 public:
  FileDialogTraces();
  ~FileDialogTraces();
  FileDialogTraces(const FileDialogTraces&) = delete;
  FileDialogTraces& operator=(const FileDialogTraces&) = delete;

 private:
  bool existedAtStart_ = true;
};

}  // namespace kavrel

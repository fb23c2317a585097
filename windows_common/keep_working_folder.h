// KeepWorkingFolder: puts the working folder back when it goes. A file chooser may move the
// working folder; the program's stays where start-up put it, since nothing may come to depend on
// where a chooser last looked.
// REQUIRES: GUI thread.
#pragma once

#include <string>

#include "support/platform/working_folder.h"

class KeepWorkingFolder {
 public:
  KeepWorkingFolder() : folder_(ReadWorkingFolder()) {}
  ~KeepWorkingFolder() {
    if (!folder_.empty()) (void)ChangeWorkingFolder(folder_.c_str());
  }
  KeepWorkingFolder(const KeepWorkingFolder&) = delete;
  KeepWorkingFolder& operator=(const KeepWorkingFolder&) = delete;

 private:
  std::string folder_;
};

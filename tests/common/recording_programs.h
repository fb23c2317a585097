// RecordingPrograms: stand-ins for the programs Quorin starts (the document opener, the sound
// players, a configured viewer), so that a test sees what would have run and nothing real ever
// does.
//
// Each stand-in is a small shell script in a scratch bin folder. A run writes its $0 and its
// arguments, one per line, to a record of its own (whole, once the run got that far), then sleeps
// and exits as the test set. While the object lives, PATH is that bin folder alone (so a real
// program of the same name can never be reached); the old PATH comes back when it goes.
//
// REQUIRES: one object at a time, made and destroyed (and AddDesktopViewer called) while no other
// thread starts programs or reads the environment. Reading the records is safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/scratch_folder.h"

class RecordingPrograms {
 public:
  // The stand-in that AddDesktopViewer makes the desktop's application, and the content types it
  // is the default for.
  static constexpr const char* kDesktopViewer = "document-viewer";
  static constexpr const char* kDesktopViewerTypes[] = {"application/pdf", "text/plain",
                                                         "image/png", "image/jpeg", "audio/mpeg"};
  // A content type whose desktop application AddDesktopViewer makes one that cannot start: it
  // runs kDesktopViewer in a working folder that does not exist (kMissingFolderName).
  static constexpr const char* kUnstartableType = "application/x-quorin-unstartable";
  static constexpr const char* kUnstartableName = "Unstartable viewer";
  static constexpr const char* kMissingFolderName = "no-such-folder";

  struct Run {
    std::string program;            // the stand-in's name
    std::string path;               // $0 as the script saw it: the file that ran
    std::vector<std::string> args;  // the arguments after the program name
  };

  RecordingPrograms();
  ~RecordingPrograms();
  RecordingPrograms(const RecordingPrograms&) = delete;
  RecordingPrograms& operator=(const RecordingPrograms&) = delete;

  // Installs (or replaces) the stand-in `name` (blanks allowed, no '/'): each run records itself,
  // sleeps `sleepSeconds` (fractions allowed) and exits with `exitCode`. Returns its full path.
  std::string Add(const std::string& name, int exitCode = 0, double sleepSeconds = 0);
  // Installs the stand-in kDesktopViewer and makes it the desktop's default application for
  // kDesktopViewerTypes (and the unstartable application the default for kUnstartableType): a
  // desktop entry that runs it from PATH on the file, in a desktop folder of this test program's
  // own. The desktop's application lookup takes its folders from GLib, which reads
  // XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR once, at their first use:
  // the first call makes that use with all of them in the desktop folder, and puts them back as
  // they were, so GLib keeps the folder for the rest of the program (a launch then reaches no
  // message bus and makes no folder in the home) while the environment is unchanged. REQUIRES:
  // GLib's user folders were not used in this program before the first call. Returns the
  // stand-in's path.
  std::string AddDesktopViewer();
  // Takes the stand-in away, so that `name` is found nowhere on PATH.
  void Remove(const std::string& name);

  // The bin folder on PATH.
  const std::string& Bin() const { return bin_; }

  // The recorded runs of `name` (of every stand-in for ""), oldest first.
  std::vector<Run> Runs(const std::string& name = std::string()) const;
  // Waits until at least `count` runs of `name` are recorded, at most `limitMs`. Returns whether
  // they were.
  bool WaitForRuns(const std::string& name, size_t count, int64_t limitMs = 10000) const;

 private:
  ScratchFolder folder_;
  std::string bin_;
  std::string records_;
  bool hadPath_ = false;
  std::string oldPath_;
};

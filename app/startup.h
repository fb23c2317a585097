// Start-up: everything the program does before its main window exists. It makes the one
// AppGlobals, finds the program's folder, chooses the folders, reads the configuration file,
// makes the folder tree, opens the log, loads the remembered credentials, opens the two stored
// lists and fills the print settings. Nothing here needs a display.
//
// Start-up is silent: no step stops it, each failure falls back to a default. Only what the log,
// the credential loads and the stored lists report themselves reaches the log (there are no
// windows yet).
//
// The configuration file is, in this order of preference:
// 1. the one argument, when exactly one was given (a missing file is then not created: the
//    defaults stand and later writes of keys to it fail);
// 2. the file named by the QUORIN variable, when it is set and not empty;
// 3. "quorin.ini" in the application-data folder.
// A relative name is taken from the folder the program was started in; one trailing separator is
// removed. When 2 or 3 cannot be opened and no argument was given, an empty file (0600) is made
// when nothing of that name exists, so that later writes of keys have a file to go to; then
// every setting keeps its default.
//
// Thread rule: the GUI thread, once, before any worker runs.
#pragma once

#include <memory>

#include "support/text/vq_string.h"

class AppGlobals;
class EnvironmentView;
class PrintSettings;

// What start-up takes from the process, so that tests can give their own.
struct StartupInputs {
  const EnvironmentView& environment;
  vqString executablePath;  // the executable's real path; empty when it cannot be told
  vqString startFolder;     // the working folder at the start; empty when it cannot be read
};

// The start-up steps on `inputs`: returns the new AppGlobals (null when it cannot be allocated)
// and fills `print` from the configuration's print keys. The working folder becomes the
// program's folder (the folder of the executable; the start folder when the executable's path is
// unknown). Sets neither gAppGlobals nor the program's print settings, and attaches no session
// objects: the windows do that.
// `argv` holds the program's arguments as bytes (argv[0] the program), after the toolkit took its
// own options out.
std::unique_ptr<AppGlobals> InitApplication(int argc, const char* const* argv,
                                            const StartupInputs& inputs, PrintSettings& print);

// The program's start-up: the steps above on the process's environment, executable and working
// folder; the object goes to gAppGlobals and the print keys to *gPrintSettings. Returns
// gAppGlobals: null when AppGlobals cannot be allocated (the caller then ends the program with a
// message).
AppGlobals* InitApplication(int argc, const char* const* argv);

// Start-up: everything the program does before its main window exists. It makes the one
// AppGlobals, finds the program's folder, chooses the folders, reads the configuration file,
// makes the folder tree, opens the log, loads the remembered credentials, opens the two stored
// lists and fills the print settings. Nothing here needs a display.
//
// Start-up is quiet: each failure falls back to a default. What the log, the credential loads and
// the stored lists report themselves reaches the log (there are no windows yet); a stored value
// start-up cannot use and replaces is kept as a start-up notice (app/startup_notices.h) for the
// log and, later, the status window. Only one thing stops it: no place for the user's files. With
// no absolute home ($HOME, else the account's home in the user database), no folder that can be
// made there, or a relative configuration path whose start folder is unknown, it refuses to run
// rather than write into the working folder or the program's own.
//
// The configuration file is, in this order of preference:
// 1. the one argument, when exactly one was given (a missing file is then not created: the
//    defaults stand and later writes of keys to it fail);
// 2. the file named by the QUORIN variable, when it is set and not empty;
// 3. "quorin.ini" in the application-data folder.
// A relative name is taken from the folder the program was started in; one trailing separator is
// removed. When 2 or 3 cannot be opened and no argument was given, an empty file (0600) is made,
// its folder first (0700), when nothing of that name exists, so that later writes of keys have a
// file to go to; then every setting keeps its default.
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

// The texts of a refused start (the last is followed by the configuration path).
inline constexpr const char kNoHomeText[] =
    "Cannot start Quorin: there is no home folder for its files (HOME is not set to an absolute "
    "folder, and the user account names none)";
inline constexpr const char kNoFolderText[] =
    "Cannot start Quorin: no folder for its files can be made in the home folder";
inline constexpr const char kRelativeConfigurationText[] =
    "Cannot start Quorin: the configuration file is not named by an absolute path: ";

// The start-up steps on `inputs`: returns the new AppGlobals and fills `print` from the
// configuration's print keys. Null when it cannot be allocated, or when start-up refuses to run
// (see above): then `refusal`, when given, holds the reason for the user. The working folder
// becomes the program's folder (the folder of the executable; the start folder when the
// executable's path is unknown). Sets neither gAppGlobals nor the program's print settings, and
// attaches no session objects: the windows do that. `argv` holds the program's arguments as bytes
// (argv[0] the program), after the toolkit took its own options out.
std::unique_ptr<AppGlobals> InitApplication(int argc, const char* const* argv,
                                            const StartupInputs& inputs, PrintSettings& print,
                                            vqString* refusal = nullptr);

// The program's start-up: the steps above on the process's environment, executable and working
// folder; the object goes to gAppGlobals and the print keys to *gPrintSettings. Returns
// gAppGlobals: null when AppGlobals cannot be allocated or start-up refuses to run (`refusal`
// then says why); the caller ends the program with a message.
AppGlobals* InitApplication(int argc, const char* const* argv, vqString* refusal = nullptr);

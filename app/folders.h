// Where the program keeps its files: the application-data folder (home of "quorin.ini"), the
// per-user tree below the base folder (downloads, database, config, log), chosen at start-up from
// the environment and made on disk before the log and the databases open. Folders are made 0700.
//
// On a desktop: ~/.config/Quorin/quorin.ini and ~/Documents/Quorin/{downloads,database,config,log}.
//
// No folder failure shows a message here: a folder that cannot be made is passed over for the
// next choice, and only when there is none left does start-up refuse to run. Every folder chosen
// is absolute. Thread rule: start-up and the preferences (GUI thread), while no
// worker runs.
#pragma once

#include "support/text/vq_string.h"

class AppGlobals;
class EnvironmentView;

// Removes one trailing '/' or '\\'. An empty text, and a text of that one character ("/" is the
// root), are left alone.
void StripTrailingSeparator(vqString& path);

// Makes the tree on disk:
// 1. StripTrailingSeparator on the base folder.
// 2. When the base folder cannot be made (it is not a folder and creating it fails), the tree
//    moves below appDataFolder: SetBaseFolder(appDataFolder), which also rebuilds the four
//    sub-folder paths. The working folder is never used (once installed it is the program's own,
//    read-only folder).
// 3. The downloads, database, log and config folders, in that order: one that cannot be made is
//    replaced by the base folder (its files then land there).
// The file paths are not rebuilt: callers run BuildFilePaths after it. Returns 1.
int CreateFolders(AppGlobals& app);

// What ChooseFolders found.
enum class FolderChoice {
  kChosen,    // the three folders are set, absolute, and exist
  kNoHome,    // no absolute home ($HOME or the account's) and no absolute $XDG_CONFIG_HOME
  kNoFolder,  // neither candidate folder can be made
};

// The start-up choice of appDataFolder, userFolder and baseFolder (productName is the folder
// name); nothing else changes (start-up then runs SetBaseFolder and BuildFilePaths). The home is
// HomeFolder(environment): $HOME when absolute, else the account's home.
// - A: $XDG_CONFIG_HOME when absolute, else home + "/.config", + "/" + product; good when it is or
//   can be made a folder.
// - B (only with a home): the documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs in that
//   config folder, "$HOME/" expanded, when absolute and existing; else home + "/Documents" when it
//   exists) + "/" + product, good when it can be made. Without a documents folder, when
//   HOMESHARE, HOMEDRIVE and HOMEPATH are all set: HOMEDRIVE "/" HOMEPATH "/Documents", when it
//   exists, + "/" + product.
// - appDataFolder := A when good, else B. userFolder and baseFolder := B when good, else A.
// - homeFolder := the home (empty without one), for later steps that expand "~/".
// kNoHome and kNoFolder change nothing: the program then has no place for the user's files and
// must not start (it never falls back to the working or its own folder).
[[nodiscard]] FolderChoice ChooseFolders(AppGlobals& app, const EnvironmentView& environment);

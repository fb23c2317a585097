// The start-up steps (see startup.h), in the order they run.
#include "app/startup.h"

#include <cstring>
#include <new>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/credential_files.h"
#include "app/environment_view.h"
#include "app/folder_path.h"
#include "app/folders.h"
#include "app/lists/open_database.h"
#include "app/print_settings.h"
#include "app/startup_notices.h"
#include "support/files/file_utils.h"
#include "support/files/profile.h"
#include "support/platform/exclusive_create.h"
#include "support/platform/executable_path.h"
#include "support/platform/working_folder.h"

namespace {

// The help pages lie in this folder below the program's folder.
constexpr const char* kHelpFolderName = "docs";

// `folder` + "/" + `name`, without doubling the separator after the root folder.
vqString InFolder(const vqString& folder, const char* name) {
  vqString path(folder);
  if (path.IsEmpty() || path.c_str()[path.Length() - 1] != '/') path << kPathSeparatorText;
  path << name;
  return path;
}

// Everything before the last '/' of `path`; "/" for a file in the root; empty when there is no
// '/' at all.
vqString FolderOf(const vqString& path) {
  const char* last = std::strrchr(path.c_str(), '/');
  if (last == nullptr) return vqString();
  const uint32_t length = static_cast<uint32_t>(last - path.c_str());
  return StringOfBytes(path.c_str(), length == 0 ? 1 : length);
}

std::unique_ptr<AppGlobals> NewAppGlobals() {
  try {
    return std::make_unique<AppGlobals>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The program's folder is the executable's: its help pages and sound lie there. The executable's
// real path tells it even when the program was found on PATH or started through a link, which
// argv[0] does not. Unknown, the start folder stands.
void TakeProgramFolder(AppGlobals& app, const StartupInputs& inputs) {
  vqString folder = FolderOf(inputs.executablePath);
  if (folder.IsEmpty()) folder = inputs.startFolder;
  if (folder.IsEmpty()) return;  // SetDefaults' reading of the working folder stands
  // A folder that cannot be entered still holds the program's files.
  ChangeWorkingFolder(folder.c_str());
  app.programPath = folder;
  app.programFolder = folder;
}

// SetDefaults leaves the help page's and the sound's file names in helpFile and audioFile; both
// become paths in the program's folder, the sound's between double quotes for the player.
void TakeProgramFiles(AppGlobals& app) {
  vqString help = InFolder(InFolder(app.programFolder, kHelpFolderName), app.helpFile.c_str());
  help << app.helpFileExtension;
  app.helpFile = help;
  app.defaultHelpFile = help;
  vqString sound("\"");
  sound << InFolder(app.programFolder, app.audioFile.c_str()) << "\"";
  app.audioFile = sound;
}

// The configuration file's path (see startup.h). A relative name is joined to the start folder:
// the working folder is the program's by now, and a name the user typed means the folder the
// user was in. The default is left as the folder choice made it. False when the path stays
// relative (the start folder is unknown): no file may depend on the working folder.
bool ChooseConfigurationPath(AppGlobals& app, int argc, const char* const* argv,
                             const StartupInputs& inputs) {
  vqString path;
  bool named = false;
  if (argc == 2 && argv != nullptr && argv[1] != nullptr) {
    path = argv[1];
    named = true;
  } else if (GetEnvString(inputs.environment, app.iniVariableName.c_str(), path) == 1 &&
             !path.IsEmpty()) {
    named = true;  // an empty value counts as unset: it names no file
  } else {
    path = app.iniPath;
  }
  if (named && !path.IsEmpty() && !IsAbsolutePath(path) && !inputs.startFolder.IsEmpty()) {
    vqString joined = InFolder(inputs.startFolder, path.c_str());
    path = joined;
  }
  StripTrailingSeparator(path);
  app.iniPath = path;
  return IsAbsolutePath(path);
}

// Reads the configuration into `app` and returns its print keys. Without an argument, a file that
// cannot be opened is made empty when nothing of its name exists (made exclusively, so a file
// that appeared meanwhile is never emptied), and every default stands; otherwise every key is
// applied (a missing file reads as one without keys). Either way the folder tree is made and
// the file paths follow it.
PrintKeys ReadConfiguration(AppGlobals& app, vqProfile& profile, int argc) {
  if (profile.Open(app.iniPath.c_str()) == 0 && argc < 2) {
    // Its folder first: a file that cannot be made now leaves every setting of this run to be
    // lost, since a key write never makes the file.
    (void)MakeDirectoryPath(FolderOf(app.iniPath).c_str());
    if (SysFileCell* created = SysFileCreateNew(app.iniPath.c_str(), nullptr)) {
      SysFileClose(created);
    }
    CreateFolders(app);
    app.BuildFilePaths();
    return PrintKeys();
  }
  return ApplyConfiguration(app, profile);
}

}  // namespace

std::unique_ptr<AppGlobals> InitApplication(int argc, const char* const* argv,
                                            const StartupInputs& inputs, PrintSettings& print,
                                            vqString* refusal) {
  vqProfile profile;  // separator "=", comments behind '#'; no file yet
  std::unique_ptr<AppGlobals> app = NewAppGlobals();
  if (!app) return nullptr;
  app->SetDefaults();

  TakeProgramFolder(*app, inputs);
  TakeProgramFiles(*app);

  const FolderChoice folders = ChooseFolders(*app, inputs.environment);
  if (folders != FolderChoice::kChosen) {
    if (refusal != nullptr) {
      *refusal = folders == FolderChoice::kNoHome ? kNoHomeText : kNoFolderText;
    }
    return nullptr;
  }
  app->iniPath = InFolder(app->appDataFolder, app->iniFileName.c_str());
  const vqString userFolder(app->userFolder);
  app->SetBaseFolder(userFolder);
  app->BuildFilePaths();

  if (!ChooseConfigurationPath(*app, argc, argv, inputs)) {
    if (refusal != nullptr) {
      *refusal = kRelativeConfigurationText;
      *refusal << app->iniPath;
    }
    return nullptr;
  }
  SetCredentialPaths(*app);
  const PrintKeys printKeys = ReadConfiguration(*app, profile, argc);

  // The log first, so that what the credential loads and the lists report reaches it.
  const vqString logPath(app->logPath);
  app->OpenLog(logPath);
  LogStartupNotices(*app);
  LoadEncryptionKey(*app);
  LoadMailCredentials(*app);
  LoadChatRoomCredentials(*app);
  app->prevConnDb = OpenDatabase(*app, app->prevConnDbPath, std::move(app->prevConnDb), 0);
  app->inviteDb = OpenDatabase(*app, app->inviteDbPath, std::move(app->inviteDb), 0);

  ApplyPrintKeys(printKeys, print);
  // The profile goes with this scope; the file itself was closed when it was read.
  return app;
}

AppGlobals* InitApplication(int argc, const char* const* argv, vqString* refusal) {
  const ProcessEnvironment environment;
  const StartupInputs inputs{environment, vqString(ReadExecutablePath().c_str()),
                             vqString(ReadWorkingFolder().c_str())};
  gAppGlobals = InitApplication(argc, argv, inputs, *gPrintSettings, refusal).release();
  return gAppGlobals;
}

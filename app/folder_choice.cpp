// The start-up choice of the application-data and user folders (see ChooseFolders).
#include <cstring>
#include <vector>

#include "app/app_globals.h"
#include "app/environment_view.h"
#include "app/folder_path.h"
#include "app/folders.h"
#include "support/files/disk_file.h"
#include "support/files/file_utils.h"

namespace {

// The desktop's list of user folders is a few lines; anything longer is not read.
constexpr uint64_t kUserDirsMaxBytes = 64 * 1024;
constexpr const char* kDocumentsKey = "XDG_DOCUMENTS_DIR=";
constexpr const char* kHomePrefix = "$HOME/";

// `folder` + "/" + `name`, with one separator between them however they end and begin.
vqString JoinPath(const vqString& folder, const char* name) {
  vqString path(folder);
  while (*name == '/') ++name;
  if (path.IsEmpty() || path.c_str()[path.Length() - 1] != '/') path << "/";
  path << name;
  return path;
}

// A folder that exists or could be made (with its missing parents).
bool CanBeMade(const vqString& folder) {
  return !folder.IsEmpty() && MakeDirectoryPath(folder.c_str()) == 0;
}

// The value of the last XDG_DOCUMENTS_DIR line of user-dirs.dirs, quotes removed and "$HOME/"
// expanded; empty when the file or the line is missing.
vqString DocumentsFromUserDirs(const vqString& configHome, const vqString& home) {
  vqString found;
  if (configHome.IsEmpty()) return found;
  vqDiskFile file;
  if (file.Open(JoinPath(configHome, "user-dirs.dirs").c_str(), kDiskFileRead) !=
      vqDiskFileError::kNone) {
    return found;
  }
  const uint64_t size = file.Size() < kUserDirsMaxBytes ? file.Size() : kUserDirsMaxBytes;
  std::vector<char> bytes(size + 1, '\0');
  if (file.Read(bytes.data(), size, 0) != vqDiskFileError::kNone) return found;
  for (const char* line = bytes.data(); *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) end = line + std::strlen(line);
    while (line < end && (*line == ' ' || *line == '\t')) ++line;
    const size_t keyLength = std::strlen(kDocumentsKey);
    if (static_cast<size_t>(end - line) > keyLength &&
        std::strncmp(line, kDocumentsKey, keyLength) == 0) {
      vqString value;
      if (value.Assign(line + keyLength, static_cast<uint32_t>(end - line - keyLength)) == 0) {
        return vqString();  // out of memory: the default folder, never a part of the path
      }
      value.TrimRight();
      if (value.Length() >= 2 && value.c_str()[0] == '"' &&
          value.c_str()[value.Length() - 1] == '"') {
        value.Delete(value.Length() - 1, 1);
        value.Delete(0, 1);
      }
      found = std::move(value);
    }
    line = *end == '\0' ? end : end + 1;
  }
  if (found.Find(kHomePrefix) == 0) {
    vqString expanded = JoinPath(home, found.TextAt(std::strlen(kHomePrefix)));
    found = std::move(expanded);
  }
  return found;
}

// The user's documents folder, or empty when there is none.
vqString DocumentsFolder(const vqString& configHome, const vqString& home) {
  vqString documents = DocumentsFromUserDirs(configHome, home);
  if (IsAbsolutePath(documents) && IsDirectory(documents.c_str())) return documents;
  documents = JoinPath(home, "Documents");
  if (IsDirectory(documents.c_str())) return documents;
  return vqString();
}

// The documents folder of a home on a share: HOMEDRIVE "/" HOMEPATH "/Documents", only when
// HOMESHARE, HOMEDRIVE and HOMEPATH are all set and that folder exists; else empty.
vqString SharedDocumentsFolder(const EnvironmentView& environment) {
  vqString share, drive, homePath;
  GetEnvString(environment, "HOMESHARE", share);
  GetEnvString(environment, "HOMEDRIVE", drive);
  GetEnvString(environment, "HOMEPATH", homePath);
  if (share.IsEmpty() || drive.IsEmpty() || homePath.IsEmpty()) return vqString();
  vqString documents = JoinPath(JoinPath(drive, homePath.c_str()), "Documents");
  if (!IsDirectory(documents.c_str())) documents.Reset();
  return documents;
}

}  // namespace

FolderChoice ChooseFolders(AppGlobals& app, const EnvironmentView& environment) {
  const char* product = app.productName.c_str();
  // A relative home or config folder would put the files below the working folder (the
  // program's own folder once installed): both are taken only when absolute.
  const vqString home = HomeFolder(environment);
  vqString configHome;
  GetEnvString(environment, "XDG_CONFIG_HOME", configHome);
  if (!IsAbsolutePath(configHome)) {
    configHome.Reset();
    if (!home.IsEmpty()) configHome = JoinPath(home, ".config");
  }
  if (configHome.IsEmpty()) return FolderChoice::kNoHome;

  const vqString appData = JoinPath(configHome, product);
  const bool appDataGood = CanBeMade(appData);

  vqString user;
  bool userGood = false;
  if (!home.IsEmpty()) {
    vqString documents = DocumentsFolder(configHome, home);
    if (documents.IsEmpty()) documents = SharedDocumentsFolder(environment);
    if (!documents.IsEmpty()) {
      user = JoinPath(documents, product);
      userGood = CanBeMade(user);
    }
  }
  // Never a folder that is not absolute, nor the working or the program's folder.
  if (!appDataGood && !userGood) return FolderChoice::kNoFolder;

  app.appDataFolder = appDataGood ? appData : user;
  const vqString tree = userGood ? user : appData;
  app.userFolder = tree;
  app.baseFolder = tree;
  app.homeFolder = home;
  return FolderChoice::kChosen;
}

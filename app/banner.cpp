#include "app/banner.h"

#include <vector>

#include "app/app_globals.h"
#include "app/report.h"
#include "support/files/disk_file.h"
#include "support/files/file_utils.h"
#include "support/platform/replace_file.h"
#include "support/platform/sys_file.h"

namespace {

constexpr const char* kDefaultBannerLines[] = {
    "**WARNING**WARNING**WARNING**",
    "",
    "You have accessed a private chat server that contains private",
    "information. If you are not authorized to access this computer system",
    "terminate your connection now. All violators will be prosecuted to the",
    "full extent of the law.",
    "",
    "**WARNING**WARNING**WARNING**",
};

constexpr const char* kDefaultWillBeSent = "A default warning banner will be sent";

vqString LeadAndPath(const char* lead, const char* path) {
  vqString text(lead);
  text << path;
  return text;
}

}  // namespace

void BuildDefaultBanner(vqString& target) {
  vqString text;
  for (const char* line : kDefaultBannerLines) text << line << "\n";
  target = text;
}

int ReadBannerFile(AppGlobals& app, int lockFlag, const vqString& path, vqString& target,
                   unsigned limit) {
  BuildDefaultBanner(target);
  if (!FileExists(path.c_str())) return 0;
  vqDiskFile file;
  if (file.Open(path.c_str(), kDiskFileRead) != vqDiskFileError::kNone) {
    Report(app, lockFlag, LeadAndPath("Banner file error ", path.c_str()).c_str(),
           kDefaultWillBeSent);
    return 0;
  }
  // The text before the closing "\n" may take limit - 1 characters.
  const uint32_t room = limit > 1 ? limit - 1 : 0;
  vqString text("\n");
  char line[kBannerLineBuffer];
  while (!file.AtEnd()) {
    if (file.ReadLine(line, sizeof line, '\n', true) != vqDiskFileError::kNone) {
      Report(app, lockFlag, LeadAndPath("Error reading banner file ", path.c_str()).c_str(),
             kDefaultWillBeSent);
      (void)file.Close();  // already failed and reported
      return 0;
    }
    text << line << "\n";
    // Also ends the loop should the file shrink under us (the end it knows would never come).
    if (text.Length() > room) {
      text.Delete(room, text.Length() - room);
      ReportJoined(app, lockFlag, "Warning banner size limit exceeded");
      break;
    }
  }
  (void)file.Close();  // read in full: closing a file opened for reading loses nothing
  text << "\n";
  target = text;
  return 1;
}

int LoadBanner(AppGlobals& app, int lockFlag) {
  // Built in a local: a session's server thread may read the shared text meanwhile.
  vqString banner;
  const int result = ReadBannerFile(app, lockFlag, app.bannerPath, banner, kBannerLimit);
  app.SetShared(app.bannerText, banner);
  return result;
}

int WriteBanner(AppGlobals& app) {
  vqString text = app.CopyShared(app.bannerText);
  const uint32_t length = text.Length();
  if (length >= 2 && text.c_str()[0] == '\n' && text.c_str()[length - 1] == '\n') {
    text.Delete(length - 1, 1);
    text.Delete(0, 1);
  }
  const char* path = app.bannerPath.c_str();
  const vqString failure = LeadAndPath("Banner file error ", path);
  std::vector<char> temp(app.bannerPath.Length() + kReplacementNameExtra);
  SysFileCell* cell = CreateReplacementFile(path, temp.data(), temp.size());
  if (cell == nullptr) {
    Report(app, 0, failure.c_str(), "Cannot open file for writing");
    return 0;
  }
  bool written = SysFileWrite(cell, text.c_str(), text.Length()) == text.Length();
  written = written && SysFileFlush(cell) == 0;
  written = SysFileClose(cell) == 0 && written;
  written = written && CommitReplacementFile(temp.data(), path);
  if (written) return 1;
  // The old file is still whole; only the replacement file has to go.
  Report(app, 0, failure.c_str(), "Cannot write to file");
  DiscardReplacementFile(temp.data());
  if (FileExists(temp.data())) {
    Report(app, 0, LeadAndPath("Cannot delete bad banner file ", temp.data()).c_str());
  }
  return 0;
}

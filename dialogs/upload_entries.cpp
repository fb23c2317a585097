/*
 * Turns the text typed for an upload into full paths and checks whether one file can be sent.
 * ParseUploadEntries splits the text at commas, trims each piece, drops empty ones and completes
 * the rest to a path. Its result carries either paths or a refusal text, never both.
 * CheckUploadFile is a separate step, run on one path at a time.
 */
#include "dialogs/upload_entries.h"

#include <memory>

#include "support/files/file_utils.h"
#include "support/platform/sys_file.h"
#include "support/text/text_helpers.h"

namespace {

constexpr const char* kCannotOpenText = "Cannot open file for upload\n";

// The comma-separated fields as SplitFields sees them (leading blanks of the text skipped, no
// field after a final comma): true when one is longer than a field row holds, which SplitFields
// would cut without a word.
bool HasOverlongField(const char* text) {
  while (*text == ' ') ++text;
  size_t run = 0;
  for (; *text != '\0'; ++text) {
    if (*text == ',') {
      // The limit is per field, so the count starts again; one character of the row is kept for
      // the ending zero byte.
      run = 0;
    } else if (++run > kSplitFieldSize - 1) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Repeats until a pass removes nothing, since taking off one kind of character can uncover
// another: a blank, then "a.txt" in quotes, then a comma ends as a.txt.
void TrimUploadEntry(vqString& entry) {
  uint32_t removed = 0;
  do {
    removed = entry.TrimLeading('"') + entry.TrimTrailing('"') + entry.TrimLeading(',') +
              entry.TrimTrailing(',') + entry.TrimLeft() + entry.TrimRight();
  } while (removed != 0);
  entry.RemoveAll('\n');
  entry.RemoveAll('\r');
}

void CompleteUploadEntry(vqString& entry, const vqString& folder, const vqString& home) {
  if (!home.IsEmpty() && entry.Length() >= 2 && entry.c_str()[0] == '~' &&
      entry.c_str()[1] == '/') {
    // Appending from the slash on turns ~/a.txt with home /home/me into /home/me/a.txt. An entry
    // such as ~other/a.txt is not expanded and counts as relative.
    vqString expanded(home);
    expanded << (entry.c_str() + 1);
    entry = expanded;
  }
  if (entry.c_str()[0] == '/') return;
  vqString full(folder);
  full << "/" << entry;
  entry = full;
}

UploadEntries ParseUploadEntries(const vqString& text, const vqString& uploadDir,
                                 const vqString& baseFolder, const vqString& home) {
  UploadEntries result;
  const vqString& folder = uploadDir.IsEmpty() ? baseFolder : uploadDir;
  auto take = [&](vqString entry) {
    TrimUploadEntry(entry);
    if (entry.IsEmpty()) return;
    CompleteUploadEntry(entry, folder, home);
    result.paths.push_back(entry);
  };
  // A single name is not split, so the field length limit does not apply to it.
  if (text.Find(",") < 0) {
    take(text);
  } else {
    if (HasOverlongField(text.c_str())) {
      result.refusal = kBadCsvListText;
      return result;
    }
    auto fields = std::make_unique<char[][kSplitFieldSize]>(kSplitMaxFields);
    int count = 0;
    if (SplitFields(text.c_str(), fields.get(), &count, ',') != 0) {
      result.refusal = kBadCsvListText;
      return result;
    }
    for (int i = 0; i < count; ++i) take(vqString(fields[i]));
  }
  // Reached with no paths when the text held nothing but blanks, quotes or commas.
  if (result.paths.empty()) result.refusal = kBadFileListText;
  return result;
}

UploadFileRefusal CheckUploadFile(const vqString& path) {
  const char* name = path.c_str();
  if (!FileExists(name)) return {"File does not exist\n", kCannotOpenText};
  char exists = 0, canWrite = 0, canRead = 0;
  // Refuses only when the access query worked and denied reading; if the query failed, the open
  // below decides.
  if (GetFileAccess(name, &exists, &canWrite, &canRead) == 0 && canRead == 0) {
    return {"File system access violation\n", kCannotOpenText};
  }
  const int64_t length = SysFileLength(name);
  if (length == -1) return {"File length error\n", kCannotOpenText};
  if (length <= 0) return {"File length equals zero bytes\n", "Nothing to upload\n"};
  // Opened only to prove that it can be, then closed at once; the caller gets no handle.
  SysFileCell* file = SysFileOpen(name, 0);
  if (file == nullptr) return {"File open error\n", kCannotOpenText};
  if (SysFileClose(file) != 0) return {"File handle open and close error\n", kCannotOpenText};
  return {};
}

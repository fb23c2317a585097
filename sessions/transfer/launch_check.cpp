#include "sessions/transfer/launch_check.h"

#include <cstring>
#include <string_view>

#include "support/files/disk_file.h"
#include "support/text/text_helpers.h"

namespace {

// Documents, images, sounds and films that their usual programs show without running anything
// the file holds. Pages (.html, .svg), archives and anything a desktop runs are not among them.
constexpr const char* kOpenableSuffixes[] = {
    "pdf", "txt", "rtf", "odt", "ods", "odp", "doc", "docx", "xls", "xlsx", "ppt", "pptx",
    "csv", "png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "mp3", "ogg", "oga",
    "opus", "flac", "wav", "m4a", "mp4", "m4v", "mkv", "webm", "avi", "mov", "ogv"};

constexpr std::string_view kDesktopEntry = "[Desktop Entry]";

// The suffix of the base name of `path`, trailing blanks and dots left out; empty when it has
// none (also for a name whose only dot leads it).
std::string_view SuffixOf(const vqString& path) {
  std::string_view name(path.c_str(), path.Length());
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool HasOpenableSuffix(const vqString& path) {
  const std::string_view suffix = SuffixOf(path);
  for (const char* openable : kOpenableSuffixes) {
    if (CompareBytesNoCase(suffix.data(), suffix.size(), openable, std::strlen(openable)) == 0) {
      return !suffix.empty();
    }
  }
  return false;
}

bool StartsWith(std::string_view bytes, std::string_view signature) {
  return bytes.substr(0, signature.size()) == signature;
}

// True when `start`, the first bytes of a file, make it a program or a launcher.
bool SaysProgram(std::string_view start) {
  using namespace std::string_view_literals;
  constexpr std::string_view kSignatures[] = {
      "\x7F" "ELF"sv,          // Linux and other ELF programs
      "#!"sv,                  // scripts
      "MZ"sv,                  // Windows and DOS programs, installers
      "\xFE\xED\xFA\xCE"sv,    // Mach-O, both byte orders, 32 and 64 bits
      "\xFE\xED\xFA\xCF"sv, "\xCE\xFA\xED\xFE"sv, "\xCF\xFA\xED\xFE"sv,
  };
  for (std::string_view signature : kSignatures) {
    if (StartsWith(start, signature)) return true;
  }
  return FindBytes(start.data(), start.size(), kDesktopEntry.data(), kDesktopEntry.size(), 0) >= 0;
}

// Reads up to kLaunchSniffBytes from the start of `path` into `buffer`; false when it cannot.
bool ReadStart(const vqString& path, char (&buffer)[kLaunchSniffBytes], size_t* count) {
  *count = 0;
  vqDiskFile file;
  if (file.Open(path.c_str(), kDiskFileRead) != vqDiskFileError::kNone) return false;
  const vqDiskFileError result = file.Read(buffer, sizeof buffer);
  const bool read = result == vqDiskFileError::kNone || result == vqDiskFileError::kEndOfFile;
  *count = file.BytesRead();
  (void)file.Close();  // opened for reading: nothing of ours is lost
  return read;
}

}  // namespace

bool MayOpenReceivedFile(const vqString& path) {
  if (!HasOpenableSuffix(path)) return false;
  char start[kLaunchSniffBytes];
  size_t count = 0;
  if (!ReadStart(path, start, &count)) return false;
  return !SaysProgram(std::string_view(start, count));
}

#include "sessions/transfer/launch_check.h"

#include <string>
#include <string_view>

#include "sessions/transfer/file_header.h"
#include "support/files/disk_file.h"
#include "support/platform/content_type.h"
#include "support/text/text_helpers.h"

namespace {

// Pages, plain text, images, sounds and films that their usual programs show without running
// anything the file holds. Web pages (HTML, XHTML, SVG), XML, scripts, archives and anything a
// desktop runs are not among them, nor are office documents (word processing, spreadsheets,
// presentations, RTF): their usual applications run macros and embedded objects, and their
// bytes are archives or storage files that say nothing of what is inside. Nor are CSV tables:
// they are plain text, but their usual application is a spreadsheet, which runs the formulas in
// their cells (a call to a web address, a link that fetches one).
constexpr const char* kOpenableTypes[] = {
    "application/pdf", "text/plain",
    "image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/tiff",
    "audio/mpeg", "audio/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/x-flac+ogg",
    "audio/flac", "audio/x-wav", "audio/mp4", "video/mp4", "video/x-matroska", "video/webm",
    "video/x-msvideo", "video/quicktime", "video/ogg", "video/x-theora+ogg"};

constexpr std::string_view kDesktopEntry = "[Desktop Entry]";

// True for a name the desktop can type by its suffix as it stands: a suffix, and no trailing dot
// or blank (which the desktop's name rules do not see past, so that it types the file by its
// bytes instead).
bool HasPlainSuffix(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0;
}

bool IsOpenableType(const std::string& type) {
  for (const char* openable : kOpenableTypes) {
    if (SameContentType(type.c_str(), openable)) return true;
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

bool MayOpenReceivedFile(const vqString& path, vqString* contentType) {
  if (contentType != nullptr) contentType->Reset();
  const vqString name = LocalBaseName(path);
  if (!HasPlainSuffix(std::string_view(name.c_str(), name.Length()))) return false;
  if (IsUnknownContentType(GuessContentType(name.c_str(), nullptr, 0).c_str())) return false;
  char start[kLaunchSniffBytes];
  size_t count = 0;
  if (!ReadStart(path, start, &count)) return false;
  if (SaysProgram(std::string_view(start, count))) return false;
  // The type the desktop opens it as, and what its bytes alone say it is.
  const std::string type = GuessContentType(name.c_str(), start, count);
  if (!IsOpenableType(type)) return false;
  if (count > 0 && !ContentTypeIsA(type.c_str(), GuessContentType(nullptr, start, count).c_str())) {
    return false;
  }
  if (contentType != nullptr && contentType->Assign(type.c_str()) == 0) return false;
  return true;
}

#include "app/launch.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/app_globals.h"
#include "app/late_report_gate.h"
#include "app/printable_name.h"
#include "app/window_services.h"
#include "support/files/file_utils.h"
#include "support/platform/child_process.h"
#include "support/platform/desktop_application.h"
#include "support/text/text_helpers.h"

namespace {

// Exit statuses of the default opener that name a cause.
constexpr int kOpenerFileNotFound = 2;
constexpr int kOpenerToolMissing = 3;
constexpr int kOpenerActionFailed = 4;

vqString NotFoundText(const vqString& document) {
  vqString text("ShellExecute Error: Document '");
  text << document << "' not found\n";
  return text;
}

vqString NoAssociationText(const vqString& document) {
  vqString text("ShellExecute Error: No association for file extension ");
  text << document << "\n";
  return text;
}

vqString ErrorText(int code, const vqString& document) {
  vqString text("ShellExecute Error: Error ");
  text << code << " while opening document " << document << "\n";
  return text;
}

// `reason` (may be empty) is the system's own account of the failure.
vqString CannotStartText(const vqString& program, const vqString& reason = vqString()) {
  vqString text("Cannot start ");
  text << program;
  if (!reason.IsEmpty()) text << ": " << reason;
  text << "\n";
  return text;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for an address rather than a file: "scheme://..." (a letter, then letters, digits, '+',
// '-' or '.') or "mailto:...".
bool IsAddress(const char* document) {
  constexpr size_t kMailto = 7;  // "mailto:"
  if (std::strlen(document) >= kMailto &&
      CompareBytesNoCase(document, kMailto, "mailto:", kMailto) == 0) {
    return true;
  }
  if (!IsAsciiLetter(document[0])) return false;
  const char* p = document + 1;
  while (IsAsciiLetter(*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.') {
    ++p;
  }
  return p[0] == ':' && p[1] == '/' && p[2] == '/';
}

// The box for the opener's exit status; empty for success.
vqString OutcomeText(int exitCode, const vqString& document) {
  switch (exitCode) {
    case 0:
    case kChildStatusLost:  // nothing can be said about it
      return vqString();
    case kOpenerFileNotFound:
      return NotFoundText(document);
    case kOpenerToolMissing:
    case kOpenerActionFailed:
      return NoAssociationText(document);
    default:
      return ErrorText(exitCode, document);
  }
}

void OpenWithDefault(AppGlobals& app, const vqString& document) {
  if (!IsAddress(document.c_str()) && !FileExists(document.c_str())) {
    ShowProgramMessage(app, NotFoundText(document).c_str());
    return;
  }
  const char* argv[] = {kDocumentOpener, document.c_str(), nullptr};
  ChildProcess opener;
  const vqChildStart started = opener.Start(argv);
  if (started == kChildNotFound) {
    ShowProgramMessage(app, NoAssociationText(document).c_str());
    return;
  }
  if (started != kChildStarted) {
    ShowProgramMessage(app, CannotStartText(vqString(kDocumentOpener)).c_str());
    return;
  }
  // The outcome arrives on the watcher's thread, possibly after `app` is gone: it goes through
  // the gate, and carries its own copy of the document's name.
  std::shared_ptr<LateReportGate> gate = app.lateReports;
  WatchChildProcess(
      std::move(opener), app.waits.launchBoundMs.load(),
      [gate, document](const ChildOutcome& outcome) {
        if (!outcome.ended) return;  // still running: taken as success
        const vqString text = OutcomeText(outcome.exitCode, document);
        if (text.IsEmpty()) return;
        gate->Run([&](AppGlobals& owner) { ShowProgramMessage(owner, text.c_str()); });
      });
}

void StartNamed(AppGlobals& app, const vqString& document, const vqString& application) {
  std::vector<vqString> words = SplitProgramWords(application.c_str());
  if (words.empty()) {
    ShowProgramMessage(app, CannotStartText(application).c_str());
    return;
  }
  std::vector<const char*> argv;
  for (const vqString& word : words) argv.push_back(word.c_str());
  argv.push_back(document.c_str());
  argv.push_back(nullptr);
  ChildProcess program;
  if (program.Start(argv.data()) != kChildStarted) {
    ShowProgramMessage(app, CannotStartText(words[0]).c_str());
    return;
  }
  WatchChildProcess(std::move(program), -1);  // reaped whenever it ends, never examined
}

}  // namespace

std::vector<vqString> SplitProgramWords(const char* value) {
  std::vector<vqString> words;
  if (value == nullptr) return words;
  const char* p = value;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return words;
    vqString word;
    bool quoted = false;
    for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
      if (*p == '"') {
        quoted = !quoted;
      } else {
        // A word cut short would name another program: none at all when memory runs out.
        if (word.AppendChar(*p) == 0) return {};
      }
    }
    words.push_back(std::move(word));
  }
}

void OpenAsContentType(AppGlobals& app, const vqString& document, const vqString& contentType) {
  std::string application;
  std::string reason;
  switch (OpenWithDesktopApplication(document.c_str(), contentType.c_str(), &application,
                                     &reason)) {
    case kDesktopOpened:
      return;
    case kDesktopNoApplication:
      ShowProgramMessage(app, NoAssociationText(PrintableName(document)).c_str());
      return;
    case kDesktopStartFailed:
      // The desktop's reason may quote the document's path, which a partner chose.
      ShowProgramMessage(app, CannotStartText(vqString(application.c_str()),
                                              PrintableName(reason.c_str()))
                                  .c_str());
      return;
  }
}

void Launch(AppGlobals& app, const vqString& document, const vqString& application) {
  if (application.Compare(kDefaultApplicationText, 0) == 0) {
    OpenWithDefault(app, document);
  } else {
    StartNamed(app, document, application);
  }
}

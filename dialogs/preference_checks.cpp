/*
 * Judges the panel's values against the settings and services in use and returns the first
 * obstacle as a refusal, changing neither. CheckPreferences starts with what the values alone
 * decide and ends with what running services forbid. It takes the folder's case from
 * PlanProfileFolder and asks ChatServicesRunning only when that case is a move. The commit calls
 * PlanProfileFolder again after a pass, so both calls must see the same inputs.
 */
#include "dialogs/preference_checks.h"

#include <cstdint>
#include <mutex>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/environment_view.h"
#include "app/folders.h"
#include "app/screen_name.h"
#include "dialogs/preference_values.h"
#include "sessions/control/session_objects.h"

namespace {

constexpr const char kEndServicesFirst[] = "\nEnd all chat services and file transfers first\n";
constexpr const char kProfileFolderRefused[] = "Cannot make new profile directory";

// The range comes from the same constants CheckPreferences tests, so the message follows any
// change of the limits.
std::string KeyLengthMessage() {
  return "You must enter a valid encryption key for this connection\nValid encryption keys range "
         "from " +
         std::to_string(kMinKeyLength) + " to " + std::to_string(kMaxKeyLength) + " characters\n";
}

// "~" or "~/..." with the home folder, or the text itself; false when the result is not absolute.
bool ExpandFolder(const vqString& text, const EnvironmentView& environment, vqString* folder) {
  const char* raw = text.c_str();
  // With home "/home/u", "~/x" becomes "/home/u/x". A text such as "~other/x" is not expanded and
  // then fails the test for a leading '/'.
  if (raw[0] == '~' && (raw[1] == '\0' || raw[1] == '/')) {
    *folder = HomeFolder(environment);
    if (folder->IsEmpty()) return false;  // no home (or no memory): "~/x" must not become "/x"
    // A folder cut back to the home would be taken for the one typed.
    if (raw[1] != '\0' && folder->Append(raw + 1) == 0) return false;
  } else {
    *folder = text;
  }
  return folder->c_str()[0] == '/';
}

// True while `slot` holds a run that has not ended.
bool RunGoing(SessionObjects& objects, vqThreadRecord* const& slot) {
  // `slot` is a reference so that the pointer itself is read under recordLock, together with the
  // state of its record. The caller must not hold that lock already, as std::mutex is not
  // recursive.
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return slot != nullptr && slot->State() != kThreadExited;
}

}  // namespace

ProfileFolderPlan PlanProfileFolder(const AppGlobals& app, const vqString& text,
                                    const EnvironmentView& environment) {
  ProfileFolderPlan plan;
  // The configured folder passes as it stands, before any expansion, so it is accepted even when
  // no home folder can be found.
  if (text == app.baseFolder) return plan;
  vqString folder;
  if (!ExpandFolder(text, environment, &folder)) {
    plan.kind = ProfileFolderPlan::Kind::kRelative;
    return plan;
  }
  StripTrailingSeparator(folder);
  // Compared again in its final form: with "/data/p" configured, "/data/p/" is no move.
  if (folder == app.baseFolder) return plan;
  plan.kind = ProfileFolderPlan::Kind::kMove;
  plan.folder = folder;
  return plan;
}

bool ChatServicesRunning(AppGlobals& app) {
  if (app.hosting.load() != 0 || app.connected.load() != 0) return true;
  if (app.transferActive.load() != 0 || app.transferState.load() != 0) return true;
  // Without session objects there are no thread records, and the flags above have already decided.
  SessionObjects* objects = app.sessions.get();
  return objects != nullptr && (RunGoing(*objects, objects->transferServerThreadRecord) ||
                                RunGoing(*objects, objects->uploadThreadRecord));
}

std::optional<PreferenceRefusal> CheckPreferences(AppGlobals& app, const PreferenceValues& values,
                                                  const EnvironmentView& environment) {
  // A changed name goes to the file as typed: one the file would give back otherwise is refused
  // with the words Host's prompt uses, before memory holds it.
  if (values.screenName != app.CopyShared(app.screenName)) {
    if (const char* problem = ScreenNameProblem(values.screenName)) {
      return PreferenceRefusal{problem};
    }
  }
  const int port = PortNumberOf(values.portText);
  if (port < kLowestChatPort || port > kHighestChatPort) {
    return PreferenceRefusal{PortRefusalText(kLowestChatPort, kHighestChatPort)};
  }
  const uint32_t keyLength = values.sessionKey.Length();
  if (keyLength < static_cast<uint32_t>(kMinKeyLength) ||
      keyLength > static_cast<uint32_t>(kMaxKeyLength)) {
    return PreferenceRefusal{KeyLengthMessage()};
  }
  // The placeholder of a stored password counts as a password here. Clearing only the user name is
  // therefore refused below; both fields must be emptied to drop the account.
  if (!values.mailUser.IsEmpty() && values.mailPassword.IsEmpty()) {
    return PreferenceRefusal{
        "E-Mail username and password not set correctly\nYou did not enter your E-Mail "
        "password\n"};
  }
  if (!values.mailPassword.IsEmpty() && values.mailUser.IsEmpty()) {
    return PreferenceRefusal{
        "E-Mail username and password not set correctly\nYou did not enter your E-Mail "
        "username\n"};
  }
  // Only a changed number is refused, so other settings can still be committed during a chat.
  if (port != app.chatPort.load() && (app.hosting.load() != 0 || app.connected.load() != 0)) {
    return PreferenceRefusal{"Cannot change the port number", kEndServicesFirst};
  }
  const ProfileFolderPlan plan = PlanProfileFolder(app, values.profileFolder, environment);
  if (plan.kind == ProfileFolderPlan::Kind::kRelative) {
    return PreferenceRefusal{kProfileFolderRefused};
  }
  if (plan.kind == ProfileFolderPlan::Kind::kMove && ChatServicesRunning(app)) {
    return PreferenceRefusal{kProfileFolderRefused, kEndServicesFirst};
  }
  return std::nullopt;
}

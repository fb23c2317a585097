// The checks the preferences run before anything is applied: each refusal is a message box's
// three parts, shown through vqMessageBox, and with one nothing of the values is applied.
//
// In order: a changed screen name the configuration file could not give back (ScreenNameProblem,
// whose words are the refusal, as at Host's prompt), the chat port (kLowestChatPort..
// kHighestChatPort), the key length (kMinKeyLength..kMaxKeyLength bytes, blanks counted), the mail
// account (a user name and a password, or neither); then what a running chat service forbids: a
// new chat port while a chat line is hosted or a session is live (a live session's file transfers
// use the chat port + 1 on both sides), and a new profile folder while a chat line is hosted, a
// session is live or a file transfer runs (their threads read the banner path and the downloads
// folder it moves); last a profile folder that is neither absolute nor "~" or "~/...".
//
// Thread safety: GUI thread.
#pragma once

#include <optional>
#include <string>

#include "support/text/vq_string.h"

class AppGlobals;
class EnvironmentView;
struct PreferenceValues;

struct PreferenceRefusal {
  std::string message;
  std::string text1 = " ";
  std::string text2 = " ";
};

// Where the profile folder field leads.
struct ProfileFolderPlan {
  enum class Kind {
    kUnchanged,  // the configured folder
    kMove,       // another folder: `folder`
    kRelative,   // neither absolute nor "~" or "~/..." with a home folder: refused
  };
  Kind kind = Kind::kUnchanged;
  vqString folder;  // kMove: the folder with "~" replaced by $HOME, one trailing separator removed
};

// The plan for the profile folder text `text`. "~" and "~/..." stand for the home folder
// (HomeFolder: $HOME when absolute, else the account's home); a text equal to the configured
// folder, or naming it once expanded and stripped, is kUnchanged.
ProfileFolderPlan PlanProfileFolder(const AppGlobals& app, const vqString& text,
                                    const EnvironmentView& environment);

// True while a chat line is hosted, a session is live, or a file transfer or an upload is under
// way (a thread run that has not ended).
bool ChatServicesRunning(AppGlobals& app);

// The first refusal of `values` (see above), or none.
std::optional<PreferenceRefusal> CheckPreferences(AppGlobals& app, const PreferenceValues& values,
                                                  const EnvironmentView& environment);

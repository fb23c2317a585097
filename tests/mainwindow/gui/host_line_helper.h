// Hosting a chat line in the window tests: the frame hosts on 127.0.0.1, and a partner in this
// process (its own state, session threads and recorded windows) connects to it.
#pragma once

#include <wx/testing.h>
#include <wx/textdlg.h>

#include <string>

#include "app/app_globals.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/recording_windows.h"

// Answers the screen-name prompt: checks its caption and the value it shows (empty, or the entry
// it asks again about), then enters `name` and presses OK, or presses Cancel.
class AnswerScreenName : public wxExpectModalBase<wxTextEntryDialog, AnswerScreenName> {
 public:
  explicit AnswerScreenName(const wxString& name, int answer = wxID_OK,
                            const wxString& shown = wxString())
      : name_(name), answer_(answer), shown_(shown) {}

 protected:
  int OnInvoked(wxTextEntryDialog* dialog) const override;
  wxString GetDefaultDescription() const override { return "screen name prompt"; }

 private:
  wxString name_;
  int answer_;
  wxString shown_;
};

// A port that was free on 127.0.0.1 a moment ago, with the next one (the file port), or 0. It lies
// below the ephemeral ports, so no other test's port-0 bind or outgoing connection takes it.
int FreeLoopbackPort();

// Makes `app` ready to host on `port`: the test key, bind and accept retries without a pause,
// generous handshake bounds, no sound. The frame's panel must then listen on kLoopback
// (ChatPanel::SetListenHost).
void PrepareHosting(AppGlobals& app, int port);

// A partner named "bob" that connects to a host on 127.0.0.1 and `port` with the host's key,
// cipher mode and compression.
class ChatPartner {
 public:
  ChatPartner(const AppGlobals& host, int port);
  // The session ends before the state goes (its end reaches the host).
  ~ChatPartner();
  ChatPartner(const ChatPartner&) = delete;
  ChatPartner& operator=(const ChatPartner&) = delete;

  // Starts the client run; false when it did not start.
  bool StartConnect();
  // The client run's result once it has ended (0: the session is live), else -99.
  int ConnectResult();
  // Everything shown in the partner's conversation so far, joined.
  std::string Conversation() const;

  RecordingWindows windows;  // outlives `app`
  AppGlobals app;
};

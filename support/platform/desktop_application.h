// Opening a file with the application the desktop gives for its content type: the user's default
// for that type (as the desktop's settings and installed applications say), started with the file
// as its argument the way the desktop's file manager starts it. The application is chosen by the
// type handed in, never by the file's name or bytes again, and is never run through a shell.
// Any thread; never waits for the application.
#pragma once

#include <string>

enum vqDesktopOpen : int {
  kDesktopOpened = 0,
  kDesktopNoApplication = 1,  // the desktop has no application for the type
  kDesktopStartFailed = 2,    // the application could not be started
};

// Starts the desktop's application for `contentType` on the file at `path`. `*application` (may
// be null) gets the application's name when there is one; `*reason` (may be null) the desktop's
// own words for why it could not be started (kDesktopStartFailed), and is empty otherwise.
vqDesktopOpen OpenWithDesktopApplication(const char* path, const char* contentType,
                                         std::string* application, std::string* reason);

// What the preferences panel's controls hold, as plain values: what the panel shows of the stored
// configuration, the built-in values its Default button puts in, and whether the values differ
// from the configuration. No toolkit header: tested without a display.
//
// Texts are the controls' UTF-8 bytes. The stored mail password never enters the panel: while
// one is stored the password field shows kStoredPasswordPlaceholder, and only another text
// (an empty one included) replaces the stored password.
//
// Thread safety: GUI thread (the shared texts are read through AppGlobals::CopyShared).
#pragma once

#include "support/text/vq_string.h"

class AppGlobals;

// Shown in the password field while a mail password is stored.
inline constexpr const char kStoredPasswordPlaceholder[] = "WHE9206598676";
// The encryption modes the panel offers: 1 (AES-128), 2 (AES-192), 3 (AES-256).
inline constexpr int kFirstEncryptionMode = 1;
inline constexpr int kLastEncryptionMode = 3;

struct PreferenceValues {
  // The key and the password are marked secret: their blocks are wiped when let go.
  PreferenceValues();

  // Session page
  vqString screenName;
  vqString portText;  // read as a number by PortNumberOf
  vqString sessionKey;
  vqString banner;
  // Program page
  vqString profileFolder;
  int audio = 0;
  int uploads = 0;
  int autoLaunch = 0;
  int echoKeys = 0;
  // E-Mail page
  vqString mailServer;  // host, or host ":" port
  vqString returnAddress;
  vqString ipAddress;
  int rememberMail = 0;
  vqString mailUser;
  vqString mailPassword;  // kStoredPasswordPlaceholder: keep the stored password
  // Logging page
  int logging = 0;
  // Security page
  int encryptionMode = kFirstEncryptionMode;  // the radio choice + 1
  int rememberKey = 0;
};

// The number a port text stands for, read the way the panel always read it: leading blanks and a
// sign, then the leading digits; a text without digits is 0, and values beyond int clamp.
int PortNumberOf(const vqString& text);

// What the panel shows of the configuration in `app` (each time before it is shown, and on
// Cancel): every text and flag as stored, the chat port in decimal, the mail server's host alone,
// the password field kStoredPasswordPlaceholder when a password is stored, else empty; a mode
// outside kFirstEncryptionMode..kLastEncryptionMode as the first mode.
PreferenceValues StoredPreferenceValues(const AppGlobals& app);

// The Default button: the chat port, key and encryption mode of the built-in configuration, and
// every check box on except Enable logging. The screen name, banner, profile folder and e-mail
// fields keep what `values` holds.
void PutBuiltInPreferences(const AppGlobals& app, PreferenceValues& values);

// 1 when `values` differ from the configuration in `app` (texts compared exactly, the port by its
// number, the mode as the choice + 1), or settings in use are still unsaved
// (AppGlobals::unsavedSettings: the last save could not write them), else 0. When everything else
// agrees, the password field decides: it is unchanged while it holds what StoredPreferenceValues
// puts there (the placeholder with a password stored, an empty text without one).
int PreferencesModified(const AppGlobals& app, const PreferenceValues& values);

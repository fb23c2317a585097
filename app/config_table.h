// The table behind ApplyConfiguration and SetKeyedDefaults: one row per key, in the order the keys
// are applied (the gated rows last). Internal to the configuration code and its tests; everyone
// else uses app/config_keys.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "support/text/vq_string.h"

class AppGlobals;

// How a key's value is read: its text (absent: none), or that text as a number (absent: 0).
enum class ConfigRead : uint8_t { kText, kNumber };

enum class ConfigRule : uint8_t {
  kPlainText,      // present: replaces the member, whatever it says
  kScreenName,     // plain text cut to kMaxScreenNameLength bytes at a character boundary
  kDefaultable,    // present, not empty, not "DEFAULT": replaces the member less one trailing
                   // separator; otherwise the built-in value stays
  kListPath,       // as kDefaultable; a relative path is taken below the base folder
  kProgramFile,    // as kDefaultable; a relative path is taken below the program's folder
  kQuotedFile,     // as kProgramFile, stored between double quotes
  kUploadFolder,   // as kListPath; then a result that is no existing folder becomes the base
  kProfileFolder,  // as kDefaultable without the strip, into SetBaseFolder (a relative folder is
                   // refused with a start-up notice); then the folders are made and the file
                   // paths rebuilt in every case
  kRemember,       // present: "TRUE" gives 1, any other text 0
  kTrueOnly,       // "TRUE" gives 1; anything else leaves the member
  kFalseOnly,      // "FALSE" gives 0; anything else leaves the member
  kVertical,       // "Vertical" gives 0; anything else leaves the member
  kRanged,         // present and within [low, high]: replaces the member
  kAnyNumber,      // the number replaces the member (absent: 0)
  kIgnored,        // read and not used
  kFixed,          // read and not used; the member takes its default
  kFont,           // not 0 and a face name present: the font keys fill userFont, the member 1
  kColour,         // not 0: the keys of this switch's colour fill it and its custom colours
};

// What must hold for a row to be applied.
enum class ConfigGate : uint8_t {
  kNone,
  kProgramSettings,  // rememberProgramSettings is 1
  kFrameSize,        // rememberProgramSettings and rememberFrameSize are both 1
};

using ConfigNumberMember = std::atomic<int> AppGlobals::*;
using ConfigTextMember = vqString AppGlobals::*;

struct ConfigRow {
  const char* key;
  ConfigRead read;
  ConfigRule rule;
  ConfigNumberMember number;  // the member a number or flag rule sets, or null
  ConfigTextMember text;      // the member a text rule sets, or null
  int numberDefault;          // the default of `number`
  const char* textDefault;    // the default of `text`; null: built by SetDefaults
  int low;                    // kRanged: the accepted range
  int high;
  ConfigGate gate;
};

// Every row, in the order of application.
std::span<const ConfigRow> ConfigTable();

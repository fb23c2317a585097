// ApplyConfiguration and SetKeyedDefaults: the loops over the key tables and one small function per
// rule.
#include <cstdint>
#include <cstring>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/config_style.h"
#include "app/config_table.h"
#include "app/folders.h"
#include "app/screen_name.h"
#include "support/files/file_utils.h"
#include "support/text/text_helpers.h"

namespace {

using enum ConfigRule;

// A key's value as its row reads it.
struct ConfigValue {
  const char* text = nullptr;  // null: the key is absent
  int number = 0;              // rows read as numbers: the text as a number (absent: 0)
};

bool IsWord(const char* text, const char* word) {
  return text != nullptr && CompareNoCase(text, word) == 0;
}

bool GateOpen(const AppGlobals& app, ConfigGate gate) {
  switch (gate) {
    case ConfigGate::kNone:
      return true;
    case ConfigGate::kProgramSettings:
      return app.rememberProgramSettings == 1;
    case ConfigGate::kFrameSize:
      return app.rememberProgramSettings == 1 && app.rememberFrameSize == 1;
  }
  return false;
}

// The value of a path or program key, or false when the built-in value stays: the key is absent,
// says "DEFAULT", or is empty (an empty path would put the files in the working folder, and an
// empty program name cannot be started).
bool TakeDefaultable(const ConfigValue& value, vqString* result) {
  if (value.text == nullptr || value.text[0] == '\0' || IsWord(value.text, kWordDefault)) {
    return false;
  }
  *result = value.text;
  return true;
}

void SetText(AppGlobals& app, const ConfigRow& row, const vqString& text) {
  app.SetShared(app.*row.text, text);
}

void ApplyPlainText(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (value.text != nullptr) SetText(app, row, vqString(value.text));
}

// At most kMaxScreenNameLength bytes, cut on a character boundary.
void ApplyScreenName(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (value.text == nullptr) return;
  vqString name(value.text);
  CutScreenName(name);
  SetText(app, row, name);
}

void ApplyDefaultable(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  vqString path;
  if (!TakeDefaultable(value, &path)) return;
  StripTrailingSeparator(path);
  SetText(app, row, path);
}

// The sound player takes the path between double quotes.
void ApplyQuotedFile(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  vqString path;
  if (!TakeDefaultable(value, &path)) return;
  StripTrailingSeparator(path);
  vqString quoted("\"");
  quoted << path << "\"";
  SetText(app, row, quoted);
}

// Runs after the base folder is final, which is the fallback.
void ApplyUploadFolder(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  ApplyDefaultable(app, row, value);
  if (!IsDirectory((app.*row.text).c_str())) SetText(app, row, app.baseFolder);
}

// The base folder first, so that the file paths built next follow it, and their own keys, read
// later, still win.
void ApplyProfileFolder(AppGlobals& app, const ConfigValue& value) {
  vqString base;
  if (TakeDefaultable(value, &base)) app.SetBaseFolder(base);
  CreateFolders(app);
  app.BuildFilePaths();
}

void ApplyRemember(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (value.text != nullptr) app.*row.number = IsWord(value.text, kWordTrue) ? 1 : 0;
}

void ApplyTrueOnly(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (IsWord(value.text, kWordTrue)) app.*row.number = 1;
}

void ApplyFalseOnly(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (IsWord(value.text, kWordFalse)) app.*row.number = 0;
}

void ApplyVertical(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (IsWord(value.text, kWordVertical)) app.*row.number = 0;
}

void ApplyRanged(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (value.text != nullptr && value.number >= row.low && value.number <= row.high) {
    app.*row.number = value.number;
  }
}

void ApplyAnyNumber(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  app.*row.number = value.number;
}

void ApplyFixed(AppGlobals& app, const ConfigRow& row) { app.*row.number = row.numberDefault; }

void ApplyColourSwitch(AppGlobals& app, const vqProfile& profile, const ConfigRow& row,
                       const ConfigValue& value) {
  for (const ColourKeys& colour : ColourKeyTable()) {
    if (std::strcmp(colour.switchKey, row.key) == 0) {
      ApplyColour(app, profile, colour, value.number);
    }
  }
}

void ApplyRow(AppGlobals& app, const vqProfile& profile, const ConfigRow& row,
              const ConfigValue& value) {
  switch (row.rule) {
    case kPlainText: return ApplyPlainText(app, row, value);
    case kScreenName: return ApplyScreenName(app, row, value);
    case kDefaultable: return ApplyDefaultable(app, row, value);
    case kQuotedFile: return ApplyQuotedFile(app, row, value);
    case kUploadFolder: return ApplyUploadFolder(app, row, value);
    case kProfileFolder: return ApplyProfileFolder(app, value);
    case kRemember: return ApplyRemember(app, row, value);
    case kTrueOnly: return ApplyTrueOnly(app, row, value);
    case kFalseOnly: return ApplyFalseOnly(app, row, value);
    case kVertical: return ApplyVertical(app, row, value);
    case kRanged: return ApplyRanged(app, row, value);
    case kAnyNumber: return ApplyAnyNumber(app, row, value);
    case kIgnored: return;
    case kFixed: return ApplyFixed(app, row);
    case kFont: return ApplyFont(app, profile, value.number);
    case kColour: return ApplyColourSwitch(app, profile, row, value);
  }
}

}  // namespace

PrintKeys ApplyConfiguration(AppGlobals& app, const vqProfile& profile) {
  for (const ConfigRow& row : ConfigTable()) {
    // The gated rows come after the two remember flags they depend on.
    if (!GateOpen(app, row.gate)) continue;
    ConfigValue value;
    value.text = profile.GetText(row.key);
    if (row.read == ConfigRead::kNumber) value.number = profile.GetNumber(row.key);
    ApplyRow(app, profile, row, value);
  }
  return ReadPrintKeys(profile);
}

void SetKeyedDefaults(AppGlobals& app) {
  for (const ConfigRow& row : ConfigTable()) {
    if (row.number != nullptr) app.*row.number = row.numberDefault;
    if (row.text != nullptr && row.textDefault != nullptr) app.*row.text = row.textDefault;
  }
  app.userFont = FontSpec();
  for (const ColourKeys& colour : ColourKeyTable()) {
    app.*colour.colour = colour.defaultColour;
    for (int i = 0; i < kCustomColourCount; ++i) {
      // Entry i of a custom-colour table is the grey (16i, 16i, 16i).
      const uint8_t level = static_cast<uint8_t>(16 * i);
      (app.*colour.customColours)[i] = Rgb{level, level, level};
    }
  }
}

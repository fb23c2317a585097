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
#include "app/startup_notices.h"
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

// `path` itself when absolute; else `folder` + "/" + path: a stored path never depends on the
// folder the program happens to run in.
vqString Anchored(const vqString& folder, const vqString& path) {
  if (path.c_str()[0] == '/') return path;
  vqString anchored(folder);
  anchored << kPathSeparatorText << path;
  return anchored;
}

// A defaultable path, a relative one taken below `folder`; false when the built-in value stays.
bool TakePath(const ConfigValue& value, const vqString& folder, vqString* path) {
  if (!TakeDefaultable(value, path)) return false;
  StripTrailingSeparator(*path);
  *path = Anchored(folder, *path);
  return true;
}

void ApplyPath(AppGlobals& app, const ConfigRow& row, const ConfigValue& value,
               const vqString& folder) {
  vqString path;
  if (TakePath(value, folder, &path)) SetText(app, row, path);
}

// The sound player takes the path between double quotes.
void ApplyQuotedFile(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  vqString path;
  if (!TakePath(value, app.programFolder, &path)) return;
  vqString quoted("\"");
  quoted << path << "\"";
  SetText(app, row, quoted);
}

// Runs after the base folder is final, which is the fallback.
void ApplyUploadFolder(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  ApplyPath(app, row, value, app.baseFolder);
  if (!IsDirectory((app.*row.text).c_str())) SetText(app, row, app.baseFolder);
}

// The base folder first, so that the file paths built next follow it, and their own keys, read
// later, still win. A relative folder is refused: nothing tells what it would be relative to.
void ApplyProfileFolder(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  vqString base;
  if (TakeDefaultable(value, &base)) {
    if (base.c_str()[0] == '/') {
      app.SetBaseFolder(base);
    } else {
      vqString notice("Cannot use ");
      notice << row.key << "=" << value.text << ": it is not an absolute folder";
      vqString instead(app.baseFolder);
      instead << " is used instead";
      AddStartupNotice(app, notice.c_str(), instead.c_str());
    }
  }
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

// A present value outside the range keeps the default, and the user is told which.
void ApplyRanged(AppGlobals& app, const ConfigRow& row, const ConfigValue& value) {
  if (value.text == nullptr) return;
  if (value.number >= row.low && value.number <= row.high) {
    app.*row.number = value.number;
    return;
  }
  vqString notice("Cannot use ");
  notice << row.key << "=" << value.text << ": valid values range from " << row.low << " to "
         << row.high;
  vqString instead;
  instead << (app.*row.number).load() << " is used instead";
  AddStartupNotice(app, notice.c_str(), instead.c_str());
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
    case kListPath: return ApplyPath(app, row, value, app.baseFolder);
    case kProgramFile: return ApplyPath(app, row, value, app.programFolder);
    case kQuotedFile: return ApplyQuotedFile(app, row, value);
    case kUploadFolder: return ApplyUploadFolder(app, row, value);
    case kProfileFolder: return ApplyProfileFolder(app, row, value);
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

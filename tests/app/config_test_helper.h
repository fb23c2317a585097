// Applying a configuration file's text to an AppGlobals whose folders lie in a scratch folder.
#pragma once

#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/std_text.h"

class ConfiguredApp {
 public:
  // SetDefaults, then the folders start-up would choose, below `scratch`: the application-data
  // folder "appdata", the user and base folder "home".
  explicit ConfiguredApp(const ScratchFolder& scratch);

  // Writes `text` as the configuration file, opens it and applies it. "@" in the text stands for
  // the scratch folder.
  PrintKeys Apply(const std::string& text);

  // `pattern` with a leading "@" replaced by the scratch folder.
  std::string Expand(const std::string& pattern) const;

  AppGlobals& app() { return *app_; }
  const std::string& home() const { return home_; }

 private:
  const ScratchFolder& scratch_;
  std::string home_;
  std::unique_ptr<AppGlobals> app_;
};

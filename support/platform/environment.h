// The process's environment variables. Nothing in the program changes its own environment, so
// reading it is safe from any thread.
#pragma once

#include <string>

// True with the value in *value when `name` is set (an empty value too); false with *value empty
// when it is not, when `name` is null, or when the process runs with raised privileges (set-user-ID:
// the environment then comes from someone else and is not trusted).
bool ReadEnvironmentVariable(const char* name, std::string* value);

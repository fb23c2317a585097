// The process's working folder. Any thread (the folder itself is one per process).
#pragma once

#include <string>

// The absolute path of the working folder; empty when it cannot be read (removed, or a parent
// without search permission).
std::string ReadWorkingFolder();

// Makes `path` the working folder. True on success; false when `path` is null or empty, is not a
// folder, or may not be entered (the working folder is then unchanged).
bool ChangeWorkingFolder(const char* path);

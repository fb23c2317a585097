// Where the running program's executable lies. Any thread.
#pragma once

#include <string>

// The absolute path of the running executable with every symbolic link resolved (a program
// started through a link on PATH gives the file the link points to). Empty when the system cannot
// tell it (no /proc). When the file was removed or replaced after the start, the system's text
// for it (ending " (deleted)") is returned as it stands.
std::string ReadExecutablePath();

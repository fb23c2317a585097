// The home folder the system's user database gives the account the program runs as: the home to
// use when the environment names none.
#pragma once

#include <string>

// True with the home folder of the process's real user (getpwuid_r) in *home when the user
// database has an entry for it with a non-empty home; false with *home empty otherwise. The
// folder is not checked (it may not exist). Any thread.
bool ReadAccountHome(std::string* home);

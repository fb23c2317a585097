// The rule by which stored names (database keys) compare. Names compare case-sensitively until
// the database opener clears vqCaseSensitiveNames once at start-up; from then on Alice and alice
// are the same name. Case folding is ASCII only, so the key order is the same on every machine.
#pragma once

#include <atomic>

// 1 at program start (case-sensitive); set to 0 by the database opener. Any thread may read it.
extern std::atomic<int> vqCaseSensitiveNames;

// ASCII case-insensitive comparison of two whole texts (null = empty); 0 when equal, below 0 when
// a orders first, above 0 when b does.
int CompareFileNamesNoCase(const char* a, const char* b);

// True when the names are equal under the current rule (null = empty). Any thread.
bool NameEqual(const char* a, const char* b);

// True when a orders after b under the current rule: unsigned bytes while case-sensitive, else
// CompareFileNamesNoCase. Any thread.
bool NameGreater(const char* a, const char* b);

// A vqString's bytes as a std::string, for comparisons and failure messages in tests.
#pragma once

#include <string>

#include "support/text/vq_string.h"

inline std::string Text(const vqString& text) { return std::string(text.c_str(), text.Length()); }

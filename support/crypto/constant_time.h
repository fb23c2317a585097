// Comparison of secrets (tags, verifiers) whose running time does not depend on the contents.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the `length` bytes at `a` and `b` are equal. Reads every byte whatever it finds, with
// no branch on the data, so the time taken tells an attacker nothing about where a forged tag first
// went wrong. Any thread may call it.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t length);

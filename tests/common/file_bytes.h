// Test helpers: little-endian integers read from and written into byte images and files (the
// stored formats of the database files and the lists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

uint64_t Get64(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset);
void Put64(std::vector<uint8_t>* bytes, size_t offset, uint64_t value);
void Put32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value);
// Rewrites the 8 or 4 bytes at `offset` of the file in place.
void Poke64(const std::string& path, size_t offset, uint64_t value);
void Poke32(const std::string& path, size_t offset, uint32_t value);

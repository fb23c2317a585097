// Rgb: a colour as the configuration stores it (red, green, blue, 0-255 each). The windows turn it
// into the toolkit's colour; nothing below them needs more.
#pragma once

#include <cstdint>

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

#include "support/platform/line_cuts.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// An iterator of `type` over units[0..length) by the root locale's rules, or null.
BreakIterator OpenBreaks(UBreakIteratorType type, const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  BreakIterator iterator(ubrk_open(type, "", units.data(), static_cast<int32_t>(units.size()),
                                   &status));
  if (U_FAILURE(status)) return nullptr;
  return iterator;
}

}  // namespace

std::vector<size_t> ShownLineCuts(std::u32string_view text, size_t limit) {
  std::vector<size_t> cuts;
  // ICU counts in int32_t; a code point takes two UTF-16 units at most.
  if (limit == 0 || text.size() <= limit ||
      text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) {
    return cuts;
  }
  // ICU reads UTF-16: unitAt[i] is where code point i starts there, unitAt[size] its end.
  std::u16string units;
  std::vector<int32_t> unitAt;
  units.reserve(text.size());
  unitAt.reserve(text.size() + 1);
  for (char32_t code : text) {
    unitAt.push_back(static_cast<int32_t>(units.size()));
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  unitAt.push_back(static_cast<int32_t>(units.size()));
  const BreakIterator wraps = OpenBreaks(UBRK_LINE, units);
  const BreakIterator clusters = OpenBreaks(UBRK_CHARACTER, units);
  if (wraps == nullptr || clusters == nullptr) return cuts;
  // ICU's boundaries fall where code points start.
  auto codePointAt = [&](int32_t unit) {
    return static_cast<size_t>(std::lower_bound(unitAt.begin(), unitAt.end(), unit) -
                               unitAt.begin());
  };

  // The places where a line may wrap are taken in one pass forwards (ICU finds them fast that
  // way, and slowly one at a time backwards); `wrap` is the last one before the reach so far.
  int32_t wrap = ubrk_first(wraps.get());
  int32_t nextWrap = ubrk_next(wraps.get());
  size_t from = 0;
  while (text.size() - from > limit) {
    // Boundaries before the start of the code point after the piece's reach: at most the reach.
    const int32_t beyond = unitAt[from + limit + 1];
    while (nextWrap != UBRK_DONE && nextWrap < beyond) {
      wrap = nextWrap;
      nextWrap = ubrk_next(wraps.get());
    }
    size_t cut = 0;
    if (codePointAt(wrap) > from + limit / 2) cut = codePointAt(wrap);
    if (cut == 0) {
      const int32_t cluster = ubrk_preceding(clusters.get(), beyond);
      if (cluster != UBRK_DONE && codePointAt(cluster) > from) cut = codePointAt(cluster);
    }
    if (cut == 0) {
      // One cluster past the reach: it stays whole.
      const int32_t after = ubrk_following(clusters.get(), beyond - 1);
      if (after == UBRK_DONE) break;
      cut = codePointAt(after);
    }
    if (cut >= text.size()) break;
    cuts.push_back(cut);
    from = cut;
  }
  return cuts;
}

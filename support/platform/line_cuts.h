// Where a very long line of text may be cut to be shown as several shorter ones, by Unicode's own
// rules as ICU carries them: a cut never splits what a reader sees as one character (a letter with
// its marks, an emoji sequence, a syllable of jamo), and falls where a line may wrap (after a
// space, between two ideographs ...) whenever the end of a piece has such a place. The text itself
// is left as it is: the caller decides how a cut is shown. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The offsets (in code points, ascending, each above 0 and below text.size()) at which `text`, one
// line without line ends, is cut into pieces of at most `limit` code points: each cut is the last
// place in reach where a line may wrap, when that lies in the second half of the piece, else the
// last boundary between user-perceived characters (grapheme clusters) in reach. A cluster longer
// than `limit` is kept whole (its piece is longer). Empty when the text is no longer than `limit`,
// for a `limit` of 0, and when ICU cannot take the text; code points that are not characters
// (surrogates, above U+10FFFF) count as U+FFFD.
std::vector<size_t> ShownLineCuts(std::u32string_view text, size_t limit);

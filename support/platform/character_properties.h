// Properties of Unicode characters as the Unicode Character Database gives them (through ICU),
// so that the sets of characters the program treats alike follow Unicode's own data, version by
// version, rather than a list of ours. `code` is a code point; anything above U+10FFFF has no
// property. Pure functions; any thread.
#pragma once

#include <cstdint>

// True for a character of Unicode's Default_Ignorable_Code_Point set: one that a renderer draws
// as nothing unless it knows what to do with it (joiners, direction marks, soft hyphen, fillers,
// variation selectors, tags, and the code points kept back for more of them).
bool IsDefaultIgnorable(uint32_t code);

// True for one of Unicode's Bidi_Control characters: the direction marks, embeddings, overrides
// and isolates.
bool IsBidiControl(uint32_t code);

// True for a character whose bidirectional class opens or closes an embedding, an override or an
// isolate (LRE, RLE, LRO, RLO, PDF, LRI, RLI, FSI, PDI): it changes the order in which the text
// after it is drawn. The direction marks are letters to the bidirectional algorithm and are not.
bool ReordersFollowingText(uint32_t code);

// True for one of Unicode's White_Space characters (blanks, tabs, line ends).
bool IsWhiteSpace(uint32_t code);

// The name rule of enciphered output files: the input name with a two- or three-letter extension
// dropped and the output extension appended; unless the caller may overwrite, a number goes into
// the file-name part until the name is free (a.txt -> a.enc, or a1.enc, a2.enc ... when taken).
// Only the part after the last '/' is ever changed, so a folder with a dot in its name is left
// alone.
#pragma once

#include "support/crypto/encrypted_file_error.h"

class vqString;

// Tells whether an entry of that name exists.
using vqNameTaken = bool (*)(const char* path);

// Most numbers tried before the rule gives up.
inline constexpr unsigned kEncryptedNameMaxNumber = 1000000;

// Derives the output name for `input` into *output:
// 1. the input name, cut at its last '.' when the character three or four places before its end
//    is a '.' inside the file-name part;
// 2. followed by `extension`;
// 3. unless `overwrite`, while `taken` (null: FileExists) reports the name, the number 1, 2, 3 ...
//    is put before the first '.' of the file-name part (at its end when it has none), each number
//    replacing the previous one.
// Returns kNone; kNoInputName for an empty input (output emptied); kOpenOutput when no free name
// was found up to kEncryptedNameMaxNumber or memory runs out (output holds the last name tried).
// Any thread.
vqEncryptedFileError MakeEncryptedOutputName(const vqString& input, const vqString& extension,
                                             bool overwrite, vqString* output,
                                             vqNameTaken taken = nullptr);

#include "support/crypto/encrypted_file_name.h"

#include <cstring>
#include <initializer_list>

#include "support/files/file_utils.h"
#include "support/text/vq_string.h"

namespace {

// Position just after the last '/' (0 when there is none): where the file-name part begins.
uint32_t FileNameStart(const char* text, uint32_t length) {
  for (uint32_t i = length; i > 0; --i) {
    if (text[i - 1] == '/') return i;
  }
  return 0;
}

// Appends text[0..count); vqString::Append takes a count of 0 as "up to the terminator", which
// must not happen for an empty part.
bool AppendPart(vqString* out, const char* text, uint32_t count) {
  return count == 0 || out->Append(text, count) == count;
}

}  // namespace

vqEncryptedFileError MakeEncryptedOutputName(const vqString& input, const vqString& extension,
                                             bool overwrite, vqString* output,
                                             vqNameTaken taken) {
  *output << vqClear;
  if (input.IsEmpty()) return vqEncryptedFileError::kNoInputName;
  if (taken == nullptr) taken = FileExists;

  const char* in = input.c_str();
  uint32_t length = input.Length();
  const uint32_t nameStart = FileNameStart(in, length);
  // A '.' three or four places before the end, inside the file-name part, marks an extension of
  // two or three letters: cut at the last '.'.
  bool dropExtension = false;
  for (uint32_t back : {3u, 4u}) {
    if (length >= back && length - back >= nameStart && in[length - back] == '.') {
      dropExtension = true;
    }
  }
  if (dropExtension) {
    const char* lastDot = std::strrchr(in + nameStart, '.');
    length = static_cast<uint32_t>(lastDot - in);
  }

  vqString stem;  // the output name without any number
  if (!AppendPart(&stem, in, length) ||
      !AppendPart(&stem, extension.c_str(), extension.Length()) ||
      !AppendPart(output, stem.c_str(), stem.Length())) {
    return vqEncryptedFileError::kOpenOutput;
  }
  if (overwrite || !taken(output->c_str())) return vqEncryptedFileError::kNone;

  // The number goes before the first '.' of the file-name part, never into a folder name.
  const char* firstDot = std::strchr(stem.c_str() + nameStart, '.');
  const uint32_t split =
      firstDot != nullptr ? static_cast<uint32_t>(firstDot - stem.c_str()) : stem.Length();
  for (unsigned number = 1; number <= kEncryptedNameMaxNumber; ++number) {
    *output << vqClear;
    AppendPart(output, stem.c_str(), split);
    *output << number;
    if (!AppendPart(output, stem.c_str() + split, stem.Length() - split)) break;
    if (!taken(output->c_str())) return vqEncryptedFileError::kNone;
  }
  return vqEncryptedFileError::kOpenOutput;
}

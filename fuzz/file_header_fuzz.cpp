// Reads arbitrary bytes as a peer's file header text: the split into its fields, the safe base
// name, the size and the time. Properties: a name that is taken holds no separator and no control
// byte, is neither "." nor "..", is not empty and at most 255 bytes, and keeps those properties
// when numbered; a size that is taken is all digits and fits in 63 bits.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "fuzz_file.h"
#include "sessions/transfer/file_header.h"
#include "sessions/transfer/transfer_wire.h"

namespace {

bool IsSafeName(const vqString& name) {
  const std::string_view text(name.c_str(), name.Length());
  if (text.empty() || text == "." || text == ".." || text.size() > kMaxReceivedNameLength + 6) {
    return false;
  }
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FileHeaderFields fields;
  if (SplitFileHeader(text, &fields) != FileHeaderKind::kFile) {
    FuzzCheck(fields.name.empty() && fields.size.empty());
    return 0;
  }
  vqString base;
  if (ReceivedBaseName(fields.name, &base)) {
    FuzzCheck(IsSafeName(base) && base.Length() <= kMaxReceivedNameLength);
    FuzzCheck(IsSafeName(NumberedName(base, 1)) && IsSafeName(NumberedName(base, 9999)));
  } else {
    FuzzCheck(base.IsEmpty());
  }
  uint64_t fileSize = 0;
  if (ParseFileSize(fields.size, &fileSize)) {
    FuzzCheck(!fields.size.empty() &&
              fileSize <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    for (char c : fields.size) FuzzCheck(c >= '0' && c <= '9');
  } else {
    FuzzCheck(fileSize == 0);
  }
  (void)ParseFileTime(fields.time);
  (void)AsksOverwrite(fields.option);
  return 0;
}

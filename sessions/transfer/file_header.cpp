#include "sessions/transfer/file_header.h"

#include <cstdint>
#include <limits>

#include "sessions/transfer/transfer_wire.h"
#include "support/text/shown_text.h"

namespace {

constexpr std::string_view kTags[] = {kSppftNameTag, kSppftSizeTag, kSppftTimeTag,
                                      kSppftOptionTag};

// The field that follows `tag` in `text`, up to the next tag of any kind; empty when the tag is
// missing.
std::string_view FieldAfter(std::string_view text, std::string_view tag) {
  const size_t at = text.find(tag);
  if (at == std::string_view::npos) return {};
  const size_t start = at + tag.size();
  size_t end = text.size();
  for (std::string_view other : kTags) {
    const size_t next = text.find(other, start);
    if (next < end) end = next;
  }
  return text.substr(start, end - start);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

vqString StringOfView(std::string_view text) {
  return StringOfBytes(text.data(), static_cast<uint32_t>(text.size()));
}

vqString BuildFileHeader(const vqString& baseName, int64_t size, int64_t writeTime) {
  vqString text;
  text << kSppftNameTag << baseName << kSppftSizeTag << static_cast<long long>(size)
       << kSppftTimeTag << static_cast<long long>(writeTime) << kSppftOptionTag
       << kSppftDefaultOption;
  return text;
}

FileHeaderKind SplitFileHeader(std::string_view text, FileHeaderFields* fields) {
  *fields = FileHeaderFields{};
  if (text == kSppftEndOfList || text == kSppftStartOfList) return FileHeaderKind::kListMarker;
  const size_t nameAt = text.find(kSppftNameTag);
  if (nameAt == std::string_view::npos) return FileHeaderKind::kNoName;
  // Every field is looked for after the first name tag.
  const std::string_view rest = text.substr(nameAt);
  fields->name = FieldAfter(rest, kSppftNameTag);
  fields->size = FieldAfter(rest, kSppftSizeTag);
  fields->time = FieldAfter(rest, kSppftTimeTag);
  fields->option = FieldAfter(rest, kSppftOptionTag);
  return FileHeaderKind::kFile;
}

bool ParseFileSize(std::string_view text, uint64_t* size) {
  *size = 0;
  if (text.empty()) return false;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  return true;
}

int64_t ParseFileTime(std::string_view text) {
  // A sign is taken and the value refused: a time before 1970 is as unknown as a wrong one.
  if (!text.empty() && text.front() == '-') return 0;
  uint64_t value = 0;
  if (!ParseFileSize(text, &value) || value > static_cast<uint64_t>(kLatestFileTime)) return 0;
  return static_cast<int64_t>(value);
}

bool AsksOverwrite(std::string_view option) {
  return option.find(kSppftOverwriteOption) != std::string_view::npos;
}

bool ReceivedBaseName(std::string_view name, vqString* base) {
  base->Reset();
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) name.remove_prefix(2);
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsSeparator(name[i])) start = i + 1;
  }
  const std::string_view last = name.substr(start);
  if (last.empty() || last == "." || last == ".." || last.size() > kMaxReceivedNameLength) {
    return false;
  }
  for (char c : last) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  // A file manager draws the name as it is: a direction override turns "invoice<RLO>fdp.exe"
  // into "invoiceexe.pdf", and a character that draws as nothing lets one name pass for another.
  // Each of them is saved as '_', exactly where the shown name has '?', so that the transfer's
  // lines and the file manager read alike; every letter and mark stays, but for the fillers and
  // variation selectors, which draw as nothing themselves. The joiners go too: a Persian name
  // keeps its letters with '_' where its non-joiner was. Keeping a joiner only where it shapes
  // the letters around it would take each script's rules, and the name shown would no longer
  // say what was saved.
  *base = NameWithHiddenCharactersReplaced(last.data(), static_cast<uint32_t>(last.size()),
                                           kHiddenCharacterStandIn);
  return !base->IsEmpty();
}

vqString NumberedName(const vqString& base, unsigned number) {
  if (number == 0) return base;
  const std::string_view name(base.c_str(), base.Length());
  const size_t dot = name.rfind('.');
  const size_t split = (dot == std::string_view::npos || dot == 0) ? name.size() : dot;
  vqString result = StringOfView(name.substr(0, split));
  result << number;
  result << StringOfView(name.substr(split));
  return result;
}

vqString LocalBaseName(const vqString& path) {
  const std::string_view text(path.c_str(), path.Length());
  const size_t slash = text.rfind('/');
  return StringOfView(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

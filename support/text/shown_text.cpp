#include "support/text/shown_text.h"

#include <string>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr uint32_t kControlPictures = 0x2400;   // U+2400 SYMBOL FOR NULL ...
constexpr uint32_t kDeletePicture = 0x2421;     // U+2421 SYMBOL FOR DELETE

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at` (1-4) with its code point, or 0 when the bytes
// there start none.
int SequenceAt(const unsigned char* at, size_t left, uint32_t* code) {
  const unsigned char lead = at[0];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  int length = 0;
  uint32_t value = 0;
  uint32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF (F5-FF)
  }
  if (left < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(at[i])) return 0;
    value = (value << 6) | (at[i] & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Characters that show nothing themselves but turn the direction of the text around them (the
// bidirectional marks, embeddings, overrides and isolates) or hide between letters (zero-width
// characters, the byte order mark): shown as they are, "gpj.exe" could read as "exe.jpg".
bool IsHidden(uint32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x202A && code <= 0x202E) || code == 0x2060 ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: line ends a text control honours.
bool IsSeparator(uint32_t code) { return code == 0x2028 || code == 0x2029; }

// The placeholder of a control character in lines: its picture, U+FFFD for C1.
void AppendLinePlaceholder(std::string& out, uint32_t code) {
  if (code < 0x20) {
    AppendUtf8(out, kControlPictures + code);
  } else if (code == 0x7F) {
    AppendUtf8(out, kDeletePicture);
  } else {
    out += kReplacement;
  }
}

}  // namespace

vqString ShownText(const void* bytes, uint32_t length, ShownTextForm form) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::string out;
  if (in == nullptr || length == 0) return vqString();
  out.reserve(length);
  size_t at = 0;
  while (at < length) {
    uint32_t code = 0;
    const int sequence = SequenceAt(in + at, length - at, &code);
    if (sequence == 0) {
      out += kReplacement;
      ++at;
      continue;
    }
    if (!IsControl(code) && !IsHidden(code) && !IsSeparator(code)) {
      out.append(reinterpret_cast<const char*>(in + at), static_cast<size_t>(sequence));
    } else if (form == ShownTextForm::kName) {
      out += '?';
    } else if (IsHidden(code)) {
      out += kReplacement;
    } else if (IsSeparator(code)) {
      out += '\n';
    } else if (code == '\t' || code == '\n') {
      out += static_cast<char>(code);
    } else if (code == '\r' && at + 1 < length && in[at + 1] == '\n') {
      // The line end of a CR LF pair is its line feed.
    } else {
      AppendLinePlaceholder(out, code);
    }
    at += static_cast<size_t>(sequence);
  }
  vqString shown;
  if (out.size() > kMaxStringLength ||
      shown.Assign(out.data(), static_cast<uint32_t>(out.size())) == 0) {
    return vqString();
  }
  return shown;
}

vqString ShownText(const vqString& text, ShownTextForm form) {
  return ShownText(text.c_str(), text.Length(), form);
}

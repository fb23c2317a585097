#include "support/text/shown_text.h"

#include <string>

#include "support/platform/character_properties.h"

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

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: line ends a text control honours.
bool IsSeparator(uint32_t code) { return code == 0x2028 || code == 0x2029; }

// U+FFF9-U+FFFB, the interlinear annotation marks: shown as nothing or as a box, they can hide
// or set apart part of a name.
bool IsAnnotationMark(uint32_t code) { return code >= 0xFFF9 && code <= 0xFFFB; }

// What a one-line name cannot show as it is: besides controls and line ends, every character
// that draws as nothing ("Mal\u00ADlory" draws as "Mallory", a Hangul filler as a blank that
// pushes a suffix out of view) or turns the direction of the text around it ("gpj.exe" reading
// as "exe.jpg").
bool IsHiddenInName(uint32_t code) {
  return code >= 0x80 && (IsDefaultIgnorable(code) || IsBidiControl(code) ||
                          IsAnnotationMark(code) || IsSeparator(code));
}

// Tag characters (U+E0000-U+E007F) draw as nothing. Emoji use them in one shape only, the
// subdivision flag: U+1F3F4 WAVING BLACK FLAG, the subdivision's id in tag letters and digits (a
// region of two letters, then one to four letters or digits: gbeng, gbsct, gbwls), U+E007F
// CANCEL TAG. Anywhere else, or in a longer run, they are text nobody sees.
constexpr uint32_t kBlackFlag = 0x1F3F4;
constexpr uint32_t kCancelTag = 0xE007F;
constexpr size_t kRegionTags = 2;
constexpr size_t kMostSubdivisionTags = 4;
bool IsTag(uint32_t code) { return code >= 0xE0000 && code <= kCancelTag; }
bool IsTagLetter(uint32_t code) { return code >= 0xE0061 && code <= 0xE007A; }  // a-z
bool IsTagDigit(uint32_t code) { return code >= 0xE0030 && code <= 0xE0039; }   // 0-9

// The length in bytes of the subdivision flag that starts at bytes[0..left), from its U+1F3F4 to
// its CANCEL TAG; 0 when none starts there.
size_t SubdivisionFlagLength(const unsigned char* bytes, size_t left) {
  uint32_t code = 0;
  int sequence = SequenceAt(bytes, left, &code);
  if (sequence == 0 || code != kBlackFlag) return 0;
  size_t at = static_cast<size_t>(sequence);
  size_t tags = 0;
  while (at < left && (sequence = SequenceAt(bytes + at, left - at, &code)) > 0) {
    at += static_cast<size_t>(sequence);
    if (code == kCancelTag) return tags > kRegionTags ? at : 0;
    const bool fits = IsTagLetter(code) || (tags >= kRegionTags && IsTagDigit(code));
    if (!fits || ++tags > kRegionTags + kMostSubdivisionTags) return 0;
  }
  return 0;
}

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

// The lines form, built line by line. A line that holds only characters that show nothing
// (blanks aside) gets each of them as U+FFFD when it ends, so that a reader sees that something
// was said.
class LineBuilder {
 public:
  explicit LineBuilder(std::string& out) : out_(out) {}

  // Appends the character `code`, whose valid UTF-8 form is bytes[0..length).
  void Character(uint32_t code, const unsigned char* bytes, size_t length) {
    if (code == '\n' || IsSeparator(code)) {
      EndLine();
      out_ += '\n';
    } else if (code == '\t' || code == ' ') {
      out_ += static_cast<char>(code);
    } else if (IsControl(code)) {
      AppendLinePlaceholder(out_, code);
      showsSomething_ = true;
    } else if (code < 0x80) {
      out_ += static_cast<char>(code);
      showsSomething_ = true;
    } else if (ReordersFollowingText(code) || code == kByteOrderMark || IsTag(code)) {
      Replacement();
    } else {
      out_.append(reinterpret_cast<const char*>(bytes), length);
      if (IsDefaultIgnorable(code)) {
        showsNothing_ = true;
      } else if (!IsWhiteSpace(code)) {
        showsSomething_ = true;
      }
    }
  }
  // A subdivision flag whole, bytes[0..length) (see SubdivisionFlagLength).
  void Flag(const unsigned char* bytes, size_t length) {
    out_.append(reinterpret_cast<const char*>(bytes), length);
    showsSomething_ = true;
  }
  // A byte that starts no valid sequence.
  void Replacement() {
    out_ += kReplacement;
    showsSomething_ = true;
  }
  void EndLine() {
    if (showsNothing_ && !showsSomething_) ShowHiddenCharacters();
    lineStart_ = out_.size();
    showsNothing_ = showsSomething_ = false;
  }

 private:
  // U+FEFF, as a byte order mark at the start of a file, or an old word joiner.
  static constexpr uint32_t kByteOrderMark = 0xFEFF;

  // The current line, which holds only blanks and characters that show nothing, with each of
  // the latter as U+FFFD.
  void ShowHiddenCharacters() {
    const std::string line = out_.substr(lineStart_);
    out_.resize(lineStart_);
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    for (size_t at = 0; at < line.size();) {
      uint32_t code = 0;
      const int sequence = SequenceAt(in + at, line.size() - at, &code);
      const size_t length = sequence > 0 ? static_cast<size_t>(sequence) : 1;
      if (sequence > 0 && IsDefaultIgnorable(code)) {
        out_ += kReplacement;
      } else {
        out_.append(line, at, length);
      }
      at += length;
    }
  }

  std::string& out_;
  size_t lineStart_ = 0;
  bool showsNothing_ = false;    // the line holds a character that shows nothing
  bool showsSomething_ = false;  // and one that shows
};

// What the one-line name form shows as '?'.
bool IsPlaceholderInName(uint32_t code) { return IsControl(code) || IsHiddenInName(code); }

vqString StringOf(const std::string& out) {
  vqString text;
  if (out.size() > kMaxStringLength ||
      text.Assign(out.data(), static_cast<uint32_t>(out.size())) == 0) {
    return vqString();
  }
  return text;
}

}  // namespace

vqString ShownText(const void* bytes, uint32_t length, ShownTextForm form) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::string out;
  if (in == nullptr || length == 0) return vqString();
  out.reserve(length);
  LineBuilder lines(out);
  size_t at = 0;
  while (at < length) {
    uint32_t code = 0;
    const int sequence = SequenceAt(in + at, length - at, &code);
    if (sequence == 0) {
      if (form == ShownTextForm::kLines) {
        lines.Replacement();
      } else {
        out += kReplacement;
      }
      ++at;
      continue;
    }
    const size_t flag = code == kBlackFlag && form == ShownTextForm::kLines
                            ? SubdivisionFlagLength(in + at, length - at)
                            : 0;
    const size_t size = flag > 0 ? flag : static_cast<size_t>(sequence);
    if (form == ShownTextForm::kName) {
      if (IsPlaceholderInName(code)) {
        out += '?';
      } else {
        out.append(reinterpret_cast<const char*>(in + at), size);
      }
    } else if (code == '\r' && at + 1 < length && in[at + 1] == '\n') {
      // The line end of a CR LF pair is its line feed.
    } else if (flag > 0) {
      lines.Flag(in + at, size);
    } else {
      lines.Character(code, in + at, size);
    }
    at += size;
  }
  if (form == ShownTextForm::kLines) lines.EndLine();
  return StringOf(out);
}

vqString ShownText(const vqString& text, ShownTextForm form) {
  return ShownText(text.c_str(), text.Length(), form);
}

vqString NameWithHiddenCharactersReplaced(const void* bytes, uint32_t length, char placeholder) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  if (in == nullptr || length == 0) return vqString();
  std::string out;
  out.reserve(length);
  for (size_t at = 0; at < length;) {
    uint32_t code = 0;
    const int sequence = SequenceAt(in + at, length - at, &code);
    const size_t size = sequence > 0 ? static_cast<size_t>(sequence) : 1;
    if (sequence > 0 && IsPlaceholderInName(code)) {
      out += placeholder;
    } else {
      out.append(reinterpret_cast<const char*>(in + at), size);
    }
    at += size;
  }
  return StringOf(out);
}

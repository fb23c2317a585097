// vqProfile: writing settings back to the file.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "support/files/profile.h"
#include "support/files/profile_file.h"
#include "support/platform/file_lock.h"
#include "support/text/byte_buffer.h"

namespace {

// Appends bytes[0..length) (vqString::Append treats a length of 0 as "up to the terminator").
bool AppendBytes(vqString* out, const char* bytes, uint32_t length) {
  return length == 0 || out->Append(bytes, length) == length;
}

bool AppendText(vqString* out, const vqString& text) {
  return AppendBytes(out, text.c_str(), text.Length());
}

// Takes the file's lock for one rewrite: held from the read to the rename, so that two instances
// writing keys to one file at once never write a new file from a read the other has made stale
// (the second rename would drop the first writer's key). One wait of at most `waitMs`. Every
// writer holds the lock until its
// rename, so a temporary file found now belongs to a writer that died: it goes. Where the file
// system has no locks nobody can know that, and nothing is removed.
bool LockForRewrite(FileLock& lock, const vqString& fileName, int waitMs, bool* timedOut) {
  *timedOut = false;
  const FileLockResult result =
      lock.Lock(fileName.c_str(), FileLockMode::kExclusive, false, std::max(waitMs, 0));
  if (result != FileLockResult::kLocked) {
    *timedOut = result == FileLockResult::kTimedOut;
    return false;
  }
  if (!lock.WithoutLock()) RemoveSettingsFileLeftovers(fileName.c_str());
  return true;
}

}  // namespace

bool vqProfile::Writable(const vqString& key, const vqString& value) const {
  if (key.IsEmpty()) return false;
  // The key must come back unchanged when the line is read: no blanks, separator, line ends or a
  // leading comment character, or the setting would be lost (or land under another key).
  vqString line;
  if (!AppendText(&line, key) || !AppendText(&line, separator_) || !AppendBytes(&line, "v", 1)) {
    return false;
  }
  vqString readBack;
  uint32_t separatorAt = 0;
  if (!LineKey(line.c_str(), line.Length(), &readBack, &separatorAt)) return false;
  if (readBack.Length() != key.Length() || readBack.Compare(key, 1) != 0) return false;
  // The value must come back exactly as well: the line goes through the reader itself, which
  // trims white space at the end, removes one leading blank, cuts a comment tail and stops at a
  // line end or a zero byte. A value it would change is refused rather than reported as kept.
  line.Reset();
  if (!AppendText(&line, key) || !AppendText(&line, separator_) || !AppendText(&line, value)) {
    return false;
  }
  vqProfile reader;
  reader.SetSeparator(separator_.c_str());
  reader.SetCommentCharacter(commentChar_);
  reader.EnableComments(commentsEnabled_);
  if (reader.ParseBytes(line.c_str(), line.Length()) == 0) return false;
  const char* kept = reader.GetText(key);
  return kept != nullptr && std::strlen(kept) == value.Length() &&
         std::memcmp(kept, value.c_str(), value.Length()) == 0;
}

namespace {

// Where a line's text ends for the reader: its first CR, LF or zero byte.
uint32_t TextEnd(const char* line, uint32_t length) {
  uint32_t end = 0;
  while (end < length && line[end] != '\r' && line[end] != '\n' && line[end] != '\0') ++end;
  return end;
}

// The line end the file text[0..length) uses: that of its first line, "\n" when it has none yet.
const char* FileLineEnd(const char* text, uint32_t length) {
  const void* found = length > 0 ? std::memchr(text, '\n', length) : nullptr;
  if (found == nullptr) return "\n";
  const char* newline = static_cast<const char*>(found);
  return newline > text && newline[-1] == '\r' ? "\r\n" : "\n";
}

bool AppendLineEnd(vqString* out, const char* lineEnd) {
  return AppendBytes(out, lineEnd, static_cast<uint32_t>(std::strlen(lineEnd)));
}

// Whether `out` is empty or ends a line; else an added line must not run on from it.
bool EndsALine(const vqString& out) {
  return out.Length() == 0 || out.c_str()[out.Length() - 1] == '\n';
}

// Appends key, separator, value and the line end, as one added line.
bool AppendAddedLine(vqString* out, const vqString& key, const vqString& separator,
                     const vqString& value, const char* lineEnd) {
  return AppendText(out, key) && AppendText(out, separator) && AppendText(out, value) &&
         AppendLineEnd(out, lineEnd);
}

// Whether line[from..length) is nothing but a line end ("\n", "\r\n", "\r" or none).
bool OnlyLineEnd(const char* line, uint32_t from, uint32_t length) {
  uint32_t rest = length - from;
  if (rest == 0) return true;
  if (rest == 1) return line[from] == '\n' || line[from] == '\r';
  return rest == 2 && line[from] == '\r' && line[from + 1] == '\n';
}

}  // namespace

bool vqProfile::AppendRewrittenLine(vqString* out, const char* line, uint32_t lineLength,
                                    uint32_t separatorAt, const vqString& value,
                                    const char* lineEnd) const {
  // Keep what stands before the separator (indentation, the key as written); the old value and
  // any comment tail give way to the new value.
  uint32_t keyEnd = separatorAt;
  while (keyEnd > 0 && (line[keyEnd - 1] == ' ' || line[keyEnd - 1] == '\t')) --keyEnd;
  if (!AppendBytes(out, line, keyEnd) || !AppendText(out, separator_) ||
      !AppendText(out, value)) {
    return false;
  }
  // Bytes after a lone CR or a zero byte are no part of the setting for the reader, but they are
  // part of the file (text from an editor that ends lines with CR alone): they stay, with the
  // line's own end. A plain line end (or none, on the last line) becomes the file's.
  uint32_t textEnd = TextEnd(line, lineLength);
  if (OnlyLineEnd(line, textEnd, lineLength)) return AppendLineEnd(out, lineEnd);
  return AppendBytes(out, line + textEnd, lineLength - textEnd);
}

int vqProfile::WriteSetting(const vqString& key, const vqString& value, bool caseSensitive,
                            Write mode) {
  if (fileName_.IsEmpty() || !Writable(key, value)) return 0;
  FileLock lock;
  if (!LockForRewrite(lock, fileName_, lockWaitMs_, &lockTimedOut_)) return 0;
  wroteWithoutLock_ = lock.WithoutLock();
  vqByteBuffer contents;
  if (!ReadSettingsFile(fileName_.c_str(), kProfileMaxFileBytes, &contents)) return 0;

  const char* text = reinterpret_cast<const char*>(contents.Data());
  uint32_t length = contents.Length();
  const char* lineEnd = FileLineEnd(text, length);
  vqString out;
  int changed = 0;
  uint32_t start = 0;
  while (start < length && mode != Write::kAppendOnly) {
    const void* found = std::memchr(text + start, '\n', length - start);
    uint32_t end = found != nullptr
                       ? static_cast<uint32_t>(static_cast<const char*>(found) - text) + 1
                       : length;
    const char* line = text + start;
    uint32_t lineLength = end - start;
    vqString lineKey;
    uint32_t separatorAt = 0;
    if (LineKey(line, lineLength, &lineKey, &separatorAt) &&
        lineKey.Length() == key.Length() && lineKey.Compare(key, caseSensitive ? 1 : 0) == 0) {
      if (!AppendRewrittenLine(&out, line, lineLength, separatorAt, value, lineEnd)) return 0;
      ++changed;
    } else if (!AppendBytes(&out, line, lineLength)) {
      return 0;
    }
    start = end;
  }

  if (changed == 0) {
    if (mode == Write::kRewriteOnly) return 0;
    out.Reset();
    if (!AppendBytes(&out, text, length)) return 0;
    // A hand-edited file may lack its last line end; the new line must not run on from it.
    if (!EndsALine(out) && !AppendLineEnd(&out, lineEnd)) return 0;
    if (!AppendAddedLine(&out, key, separator_, value, lineEnd)) return 0;
  }

  // A file the reader would refuse as too large loses every setting at the next start.
  if (out.Length() > kProfileMaxFileBytes) return 0;
  if (!ReplaceSettingsFile(fileName_.c_str(), reinterpret_cast<const uint8_t*>(out.c_str()),
                           out.Length())) {
    return 0;
  }
  if (changed == 0) return 1;
  // The file holds the new settings, which is what the result reports; entries that cannot be
  // read again show as missing until the next load.
  (void)Reload();
  return changed;
}

void vqProfile::SetLockWait(int waitMs) { lockWaitMs_ = std::max(waitMs, 0); }

int vqProfile::RewriteSetting(const vqString& key, const vqString& value, bool caseSensitive) {
  return WriteSetting(key, value, caseSensitive, Write::kRewriteOnly);
}

int vqProfile::AppendSetting(const vqString& key, const vqString& value) {
  return WriteSetting(key, value, true, Write::kAppendOnly);
}

int vqProfile::SetText(const vqString& key, const vqString& value) {
  return WriteSetting(key, value, true, Write::kRewriteOrAppend);
}

int vqProfile::SetText(const char* key, const vqString& value) {
  if (key == nullptr) return 0;
  vqString keyText(key);
  return SetText(keyText, value);
}

int vqProfile::SetText(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return 0;
  vqString keyText(key);
  vqString valueText(value);
  return SetText(keyText, valueText);
}

int vqProfile::SetNumber(const vqString& key, int value) {
  vqString text;
  text << value;
  return SetText(key, text);
}

int vqProfile::SetNumber(const char* key, int value) {
  if (key == nullptr) return 0;
  vqString keyText(key);
  return SetNumber(keyText, value);
}

int vqProfile::SetTexts(const vqProfileSetting* settings, size_t count) {
  if (fileName_.IsEmpty() || settings == nullptr || count == 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    if (!Writable(settings[i].key, settings[i].value)) return 0;
    for (size_t j = 0; j < i; ++j) {
      if (settings[j].key.Compare(settings[i].key, 1) == 0) return 0;
    }
  }
  FileLock lock;
  if (!LockForRewrite(lock, fileName_, lockWaitMs_, &lockTimedOut_)) return 0;
  wroteWithoutLock_ = lock.WithoutLock();
  vqByteBuffer contents;
  if (!ReadSettingsFile(fileName_.c_str(), kProfileMaxFileBytes, &contents)) return 0;

  const char* text = reinterpret_cast<const char*>(contents.Data());
  const uint32_t length = contents.Length();
  const char* lineEnd = FileLineEnd(text, length);
  std::vector<bool> rewritten(count, false);
  vqString out;
  uint32_t start = 0;
  while (start < length) {
    const void* found = std::memchr(text + start, '\n', length - start);
    const uint32_t end = found != nullptr
                             ? static_cast<uint32_t>(static_cast<const char*>(found) - text) + 1
                             : length;
    const char* line = text + start;
    const uint32_t lineLength = end - start;
    vqString lineKey;
    uint32_t separatorAt = 0;
    size_t match = count;
    if (LineKey(line, lineLength, &lineKey, &separatorAt)) {
      for (size_t i = 0; i < count && match == count; ++i) {
        if (lineKey.Length() == settings[i].key.Length() &&
            lineKey.Compare(settings[i].key, 1) == 0) {
          match = i;
        }
      }
    }
    if (match < count) {
      if (!AppendRewrittenLine(&out, line, lineLength, separatorAt, settings[match].value,
                               lineEnd)) {
        return 0;
      }
      rewritten[match] = true;
    } else if (!AppendBytes(&out, line, lineLength)) {
      return 0;
    }
    start = end;
  }
  for (size_t i = 0; i < count; ++i) {
    if (rewritten[i]) continue;
    // A hand-edited file may lack its last line end; an added line must not run on from it.
    if (!EndsALine(out) && !AppendLineEnd(&out, lineEnd)) return 0;
    if (!AppendAddedLine(&out, settings[i].key, separator_, settings[i].value, lineEnd)) return 0;
  }

  if (out.Length() > kProfileMaxFileBytes) return 0;
  if (!ReplaceSettingsFile(fileName_.c_str(), reinterpret_cast<const uint8_t*>(out.c_str()),
                           out.Length())) {
    return 0;
  }
  (void)Reload();  // as in WriteSetting: the file holds the settings either way
  return 1;
}

// vqProfile: reader and writer of the key=value configuration file.
//
// Reading: Load reads the whole file and keeps one entry per key and one per value, alternately,
// in file order. A line is cut at its first CR or LF, trimmed of white space at both ends, and is a
// setting when it is not a comment (first character the comment character) and holds the
// separator. Key: the text before the first separator, trailing blanks trimmed, its first blank
// removed ("My Key" gives "MyKey"). Value: the text after it, one leading blank removed, and cut at
// its first blank when the comment character follows that blank ("Value # note" gives "Value").
// Lookups compare keys only, never values, and answer with the first matching key's value.
//
// Writing: SetText reads the file again, replaces the value on every line whose key (as Load would
// read it) is the given key, or adds a line when none is, and puts the result in place through a
// temporary file in the same folder and a rename: a failure leaves the old file whole. Every other
// byte of the file is kept as it was (blank lines, comments, line ends, long lines, and on a
// rewritten line whatever follows a lone CR or a zero byte). Rewritten and added lines end with
// the line end the file already uses, so that a rewrite never mixes them: "\r\n" when its first
// line end is one, else "\n" (also for a file without any); a rewritten line with such a tail keeps
// it with its own end. A write never creates the file.
// Several instances of the program may write one file: each rewrite holds an advisory lock on it
// (support/platform/file_lock.h) from the read to the rename, and waits at most
// kProfileLockWaitMs (or what SetLockWait gave) for another writer before it gives up (the write
// then fails). Holding the lock, a rewrite first removes the temporary files of writers that died
// before their rename. Where the file system has no locks, the rewrite goes ahead without one (and
// removes nothing); WroteWithoutLock() tells so.
//
// Thread safety: none; profiles are used on the GUI thread (or by one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/text/list.h"
#include "support/text/vq_string.h"

// Largest configuration file read; a larger one is refused rather than loaded into memory.
inline constexpr uint32_t kProfileMaxFileBytes = 4u * 1024u * 1024u;
// Longest wait for another writer of the file (a rewrite takes milliseconds).
inline constexpr int kProfileLockWaitMs = 5000;

// One key and its value for vqProfile::SetTexts.
struct vqProfileSetting {
  vqString key;
  vqString value;
};

class vqProfile : public vqList {
 public:
  // No entries, no file name, separator "=", comment character '#', comments enabled.
  vqProfile();
  ~vqProfile() override;

  // Sets the file name and loads the file (Load's result).
  [[nodiscard]] int Open(const char* fileName);
  // Sets the file name without loading: the profile can then write settings. Null empties it.
  void SetFileName(const char* fileName);
  const vqString& FileName() const { return fileName_; }

  // Replaces the entries with those of the file. 1 on success; 0 when the file cannot be opened or
  // read, is larger than kProfileMaxFileBytes (entries unchanged then), or memory runs out while
  // entries are made (the entries read so far stay).
  [[nodiscard]] int Load();
  // Clear, then Load.
  [[nodiscard]] int Reload();

  // Turns one line of text into a key and a value entry, or none when it is blank, a comment or has
  // no separator. 1; 0 when an entry cannot be made (no entry is left for the line then).
  [[nodiscard]] int ParseLine(const char* line);

  // Appends an entry holding a copy of `text`. The node, or null when memory runs out.
  [[nodiscard]] vqListNode* AddEntry(const vqString& text);

  // The first key entry from `start` (null: the first entry; otherwise a key entry of this
  // profile) whose text equals `text` case-sensitively, respectively contains it. Null when none.
  vqListNode* FindExact(const char* text, vqListNode* start = nullptr) const;
  vqListNode* FindContaining(const char* text, vqListNode* start = nullptr) const;

  // The value of the first key that equals `key` (exact) or contains it; null when no key
  // matches. The text stays valid until the entries change (Load, Reload, Clear, a rewrite).
  const char* GetText(const vqString& key, bool exact = true) const;
  const char* GetText(const char* key, bool exact = true) const;
  // That value as a number (leading blanks and a sign accepted, clamped to int); 0 when absent or
  // empty.
  int GetNumber(const vqString& key, bool exact = true) const;
  int GetNumber(const char* key, bool exact = true) const;

  // Rewrites the lines of `key` with `value` (case-sensitive), or adds key, separator, value and
  // the file's line end at the end of the file when no line holds the key (ending an unterminated
  // last line first). Returns the number of lines rewritten (the entries are then reloaded), 1 when a line
  // was added (the entries are not reloaded), 0 on failure with the file unchanged: the file is
  // missing or unreadable, another writer kept it locked for kProfileLockWaitMs, the key would not
  // read back as itself (empty, a blank at either end or inside, the separator, CR, LF, a leading
  // comment character), the value would not read back as itself (a blank, tab, vertical tab or form
  // feed at its start or end, CR, LF or a zero byte anywhere, or with comments enabled its first
  // blank followed by the comment character: "a # b", " #x"), the new file would be larger than
  // kProfileMaxFileBytes (Load would refuse it), or the new file cannot be written in full. A value
  // SetText reports as written is the value GetText gives after the file is read again.
  [[nodiscard]] int SetText(const vqString& key, const vqString& value);
  [[nodiscard]] int SetText(const char* key, const vqString& value);
  [[nodiscard]] int SetText(const char* key, const char* value);
  // SetText with the number in signed decimal.
  [[nodiscard]] int SetNumber(const vqString& key, int value);
  [[nodiscard]] int SetNumber(const char* key, int value);

  // Whether the file can hold `value` under `key`: SetText would write them rather than refuse
  // (see SetText for what reads back as itself).
  bool Writable(const vqString& key, const vqString& value) const;

  // SetText for many keys in one pass: the file is read once, every line of each key rewritten
  // (or the key added at the end, in the given order), and the result put in place once, so the
  // settings land together or not at all. Returns 1 when all were written (entries reloaded); 0
  // with the file unchanged when any key or value would be refused by SetText, a key is given
  // twice, `count` is 0, or the file cannot be read or replaced.
  [[nodiscard]] int SetTexts(const vqProfileSetting* settings, size_t count);

  // Only the rewriting half of SetText: the number of lines rewritten; 0 when none matched or on
  // failure. Entries reloaded when lines changed. Key case is folded (ASCII) when !caseSensitive.
  [[nodiscard]] int RewriteSetting(const vqString& key, const vqString& value, bool caseSensitive);
  // Only the adding half of SetText: 1 when the line was added, 0 on failure. Entries unchanged.
  [[nodiscard]] int AppendSetting(const vqString& key, const vqString& value);

  // How each rewrite waits for another writer: at most `waitMs` (below 0 counts as 0).
  void SetLockWait(int waitMs);

  // True when the last rewrite that took the file went ahead without a lock: the file system
  // has none (support/platform/file_lock.h).
  bool WroteWithoutLock() const { return wroteWithoutLock_; }
  // True when the last rewrite gave up because another writer held the file for the whole wait.
  bool LockTimedOut() const { return lockTimedOut_; }

  // Text between key and value; an empty separator is refused (the old one stays).
  void SetSeparator(const char* separator);
  const vqString& Separator() const { return separator_; }
  void SetCommentCharacter(char c) { commentChar_ = c; }
  char CommentCharacter() const { return commentChar_; }
  void EnableComments(bool enabled) { commentsEnabled_ = enabled; }
  bool CommentsEnabled() const { return commentsEnabled_; }

 protected:
  // A profile entry node: owns a copy of the vqString that `payload` points to.
  [[nodiscard]] vqListNode* CreateNode(void* payload) override;

 private:
  enum class Write { kRewriteOnly, kAppendOnly, kRewriteOrAppend };
  // Parses line[0..length) (cut at its first CR, LF or zero byte); ParseLine's result.
  [[nodiscard]] int ParseBytes(const char* line, uint32_t length);
  // The key the line would give, and the offset of the separator in it; false when the line is
  // no setting.
  bool LineKey(const char* line, uint32_t length, vqString* key, uint32_t* separatorAt) const;
  // The one pass behind SetText, RewriteSetting and AppendSetting. Returns the lines rewritten, 1
  // for an added line, 0 when nothing was written.
  [[nodiscard]] int WriteSetting(const vqString& key, const vqString& value, bool caseSensitive,
                                 Write mode);
  vqListNode* Find(const char* text, vqListNode* start, bool exact) const;
  // Appends a rewritten setting line (the original line's key part, the separator, `value` and,
  // for a line that ends plainly or not at all, `lineEnd`) to `out`.
  [[nodiscard]] bool AppendRewrittenLine(vqString* out, const char* line, uint32_t lineLength,
                                         uint32_t separatorAt, const vqString& value,
                                         const char* lineEnd) const;

  vqString fileName_;
  vqString separator_;
  char commentChar_ = '#';
  bool commentsEnabled_ = true;
  bool wroteWithoutLock_ = false;
  bool lockTimedOut_ = false;
  int lockWaitMs_ = kProfileLockWaitMs;
};

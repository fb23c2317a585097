// ConversationStream: composes lines for the conversation pane. A writer clears, appends the
// pieces of one message and flushes; the flush hands the finished line, with its colour, to the
// windows (WindowServices::AppendConversation), which show it whole.
//
// Each thread composes its own line: the text and the colour belong to the calling thread and to
// this stream, so writers on different threads never mix their pieces, and two streams (two
// AppGlobals in one process) never share a line.
//
//   app.conversation << StreamClear << name << " Says>\n" << text << "\n\n" << StreamFlush;
//
// Thread safety: every member may be called from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/rgb.h"
#include "support/text/vq_string.h"

class WindowServices;

class ConversationStream {
 public:
  // `windows` is where flushed lines go (AppGlobals::windows); it must outlive the stream.
  explicit ConversationStream(const std::atomic<WindowServices*>& windows);
  ~ConversationStream();
  ConversationStream(const ConversationStream&) = delete;
  ConversationStream& operator=(const ConversationStream&) = delete;

  // Empties the calling thread's line (its colour stays).
  void Clear();
  // Appends text (a null text appends nothing).
  ConversationStream& operator<<(const char* text);
  ConversationStream& operator<<(const vqString& text);
  // Hands the calling thread's line and colour to the windows. Nothing happens without windows or
  // for an empty line. The line is kept: a second flush shows it again, the next Clear empties it.
  void Flush();
  // The colour of the calling thread's next flushes; black until set.
  void SetTextColour(Rgb colour);
  Rgb TextColour() const;
  // A copy of the calling thread's line.
  vqString Line() const;

  // Applies a manipulator (StreamClear, StreamFlush).
  ConversationStream& operator<<(ConversationStream& (*manipulator)(ConversationStream&)) {
    return manipulator(*this);
  }

 private:
  struct ThreadLine;
  // The calling thread's line of this stream, made on first use.
  ThreadLine& Own() const;
  // Forgets the calling thread's line of the stream `id`.
  static void DropOwn(uint64_t id);

  const std::atomic<WindowServices*>& windows_;
  const uint64_t id_;  // never reused, so a thread never finds a dead stream's line
};

// Manipulators: `stream << StreamClear` empties the line, `stream << StreamFlush` flushes it.
ConversationStream& StreamClear(ConversationStream& stream);
ConversationStream& StreamFlush(ConversationStream& stream);

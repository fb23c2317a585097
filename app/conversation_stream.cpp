#include "app/conversation_stream.h"

#include <unordered_map>

#include "app/window_services.h"

struct ConversationStream::ThreadLine {
  vqString text;
  Rgb colour = kBlack;
};

namespace {

std::atomic<uint64_t> nextStreamId{1};

// The calling thread's lines, one per stream it has written to. The key is the stream's id.
template <typename Line>
std::unordered_map<uint64_t, Line>& ThreadLines() {
  thread_local std::unordered_map<uint64_t, Line> lines;
  return lines;
}

}  // namespace

ConversationStream::ConversationStream(const std::atomic<WindowServices*>& windows)
    : windows_(windows), id_(nextStreamId.fetch_add(1, std::memory_order_relaxed)) {}

// Lines other threads composed stay in their tables until those threads end; the id is never
// used again.
ConversationStream::~ConversationStream() { DropOwn(id_); }

ConversationStream::ThreadLine& ConversationStream::Own() const {
  return ThreadLines<ThreadLine>()[id_];
}

void ConversationStream::DropOwn(uint64_t id) { ThreadLines<ThreadLine>().erase(id); }

void ConversationStream::Clear() { Own().text.Reset(); }

ConversationStream& ConversationStream::operator<<(const char* text) {
  Own().text << text;  // null appends nothing
  return *this;
}

ConversationStream& ConversationStream::operator<<(const vqString& text) {
  Own().text << text;
  return *this;
}

void ConversationStream::Flush() {
  ThreadLine& line = Own();
  if (line.text.IsEmpty()) return;
  WindowServices* windows = windows_.load(std::memory_order_acquire);
  if (windows != nullptr) windows->AppendConversation(line.text.c_str(), line.colour);
}

void ConversationStream::SetTextColour(Rgb colour) { Own().colour = colour; }

Rgb ConversationStream::TextColour() const { return Own().colour; }

vqString ConversationStream::Line() const { return Own().text; }

ConversationStream& StreamClear(ConversationStream& stream) {
  stream.Clear();
  return stream;
}

ConversationStream& StreamFlush(ConversationStream& stream) {
  stream.Flush();
  return stream;
}

// vqSmtpReplyReader: finds the end of one SMTP reply in bytes that arrive in any pieces, and keeps
// as much of its text as the caller's buffer holds.
//
// A reply is one or more lines ending in LF. A line whose fourth character is '-' ("250-SIZE")
// continues the reply; any other line ("250 OK", "250", a garbled line) ends it. The reply's code
// is judged by the first three characters of its text.
//
// Invariants:
// 1. The text buffer always holds a terminated string: text[stored] == '\0' and stored <= room.
// 2. Bytes past the end of the reply are never consumed: `Feed` stops after the ending LF, so the
//    caller keeps what follows for the next reply.
// 3. A line of `room` bytes or more without its LF stops the reader (kLineTooLong): it can never
//    be judged, and waiting for its end would let a server feed us without bound.
//    Lines that fit but overflow the text as a whole are read on and their text is cut.
//
// Thread safety: a plain object owned by one thread.
#pragma once

#include <cstddef>
#include <cstdint>

class vqSmtpReplyReader {
 public:
  enum class State { kReading, kComplete, kLineTooLong };

  // Starts a reply into `text`, which holds `room` + 1 bytes. REQUIRES: text != nullptr.
  void Start(char* text, size_t room);

  // Consumes bytes of `data` until the reply is complete (or stopped); returns how many it took.
  // Takes nothing once the state is no longer kReading.
  size_t Feed(const uint8_t* data, size_t length);

  State state() const { return state_; }
  size_t stored() const { return stored_; }

  // True when more than 3 bytes arrived and the text starts with the three characters of
  // `expected` (for example "250").
  bool Matches(const char* expected) const;

 private:
  char* text_ = nullptr;
  size_t room_ = 0;
  size_t stored_ = 0;
  size_t received_ = 0;    // bytes of this reply, stored or not
  size_t lineLength_ = 0;  // bytes of the current line before its LF
  char fourth_ = 0;        // fourth byte of the current line, when it has one
  State state_ = State::kReading;
};

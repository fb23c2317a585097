// ConversationTextCtrl: the rich text control of the conversation pane, whose lines show the
// pane's background and font as they are now, while each keeps the text colour it was written in.
//
// The toolkit's own control bakes the look of the moment into the text: a default style is filled
// from the control's colours, a background colour becomes part of the default style, and a font
// change writes the whole text again in the default style (every line then in one colour). Here a
// default style sets only what it names (a text colour), and the background and font are the
// control's alone, so a background or font choice reaches every line shown and changes no line's
// colour.
//
// The pane keeps what a chat client keeps of its scrollback: the last kKeptBytes of text, in at
// most kKeptLines lines (every line costs the toolkit memory of its own, so a flood of short lines
// is bounded too). Text written with AppendShown past either bound drops the oldest pieces (each
// piece is one AppendShown: a whole message), down to fifteen sixteenths of the bound at once, so
// that a flood drops text now and then, a short step each time, rather than with every line; the
// pane then starts with one line, kEarlierLinesNotice, saying so. A person's conversation never
// comes near the bounds; a partner who floods the pane cannot make its memory grow without end.
#pragma once

#include <wx/textctrl.h>

#include <cstddef>
#include <cstdint>
#include <deque>

class ConversationTextCtrl : public wxTextCtrl {
 public:
  static constexpr size_t kKeptBytes = size_t{32} << 20;
  static constexpr size_t kKeptLines = 200000;
  static constexpr const char* kEarlierLinesNotice =
      "Earlier lines of this conversation have left the window";

  using wxTextCtrl::wxTextCtrl;

  // Appends `text` in `colour`, drops the oldest pieces when the pane then holds more than its
  // bounds, writes black again and shows the end. REQUIRES: GUI thread (as for every call of the
  // control).
  void AppendShown(const wxString& text, const wxColour& colour);
  // Lowers (or raises) the bounds for the text written from now on (tests use small ones). Bounds
  // below 1 count as 1.
  void SetBounds(size_t keptBytes, size_t keptLines);

  // Empties the pane; the next lines start it afresh, without the notice.
  void Clear() override;

  // Text written from now on gets `style` as it is (an empty style: plain text). Always true.
  bool SetDefaultStyle(const wxTextAttr& style) override;
  // The background under the whole text; the default style keeps no background.
  bool SetBackgroundColour(const wxColour& colour) override;
  // The font of the whole text, which is not written again. False when the font is unchanged.
  bool SetFont(const wxFont& font) override;

 private:
  // What one AppendShown (or the notice) wrote: its characters (the control's positions), its
  // UTF-8 bytes (as the toolkit keeps it) and its lines.
  struct Piece {
    uint32_t chars;
    uint32_t bytes;
    uint32_t lines;
  };
  static Piece PieceOf(const wxString& text);

  // Counts `piece` as held, last (or `first`).
  void Hold(const Piece& piece, bool first);
  // Drops the oldest pieces down to fifteen sixteenths of both bounds and puts the notice first.
  void DropOldestPieces();

  size_t keptBytes_ = kKeptBytes;
  size_t keptLines_ = kKeptLines;
  // The pieces the pane holds, oldest first (the notice first when noticeShown_), and their sums.
  std::deque<Piece> pieces_;
  size_t heldChars_ = 0;
  size_t heldBytes_ = 0;
  size_t heldLines_ = 0;
  bool noticeShown_ = false;
};

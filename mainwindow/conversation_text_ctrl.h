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
//
// A partner's flood never holds the window either:
// - What is written waits (as UTF-8, inside the bounds) and is shown when the event loop is idle,
//   a slice of about kShowSliceMs at a time, so the window answers between two slices, and text
//   that a flood drops before its turn is never laid out.
// - The toolkit lays out a line whole whenever it shows or measures any of it, so a line longer
//   than kShownLineLength characters is shown in pieces of at most that length, one under the
//   other, cut where the line may wrap (support/platform/line_cuts.h). The line ends put in for
//   that are the pane's alone: HeldText, Save, Print and a copy to the clipboard leave them out.
//
// Invariants (GUI thread only, as every call of the control):
// 1. pieces_ holds every piece held, oldest first: the shown ones (the control's text, the notice
//    first when noticeShown_), then one per text in waiting_, in the same order.
// 2. shownChars_ is the sum of the shown pieces' characters and the control's last position;
//    heldBytes_ and heldLines_ are the sums over all pieces, shown and waiting.
// 3. lineEnds_ holds, ascending, the positions of the line ends put in plus origin_ (which follows
//    the drops at the start of the text, so that a drop rewrites none of them); each lies in the
//    control's text and is a '\n' there. They count in their pieces' characters, not in their
//    bytes or lines: the bounds count the text as it was written.
#pragma once

#include <wx/textctrl.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class wxClipboardTextEvent;
class wxIdleEvent;

class ConversationTextCtrl : public wxTextCtrl {
 public:
  static constexpr size_t kKeptBytes = size_t{32} << 20;
  static constexpr size_t kKeptLines = 200000;
  static constexpr const char* kEarlierLinesNotice =
      "Earlier lines of this conversation have left the window";
  // The longest line the toolkit is given to lay out at once, in characters.
  static constexpr size_t kShownLineLength = 500;
  // About how long one idle turn shows waiting text, in milliseconds.
  static constexpr int kShowSliceMs = 10;

  // As wxTextCtrl's constructor.
  ConversationTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = 0, const wxValidator& validator = wxDefaultValidator,
                       const wxString& name = wxTextCtrlNameStr);

  // Holds a copy of `text` to be shown in `colour` at the next idle turns, drops the oldest pieces
  // when the pane then holds more than its bounds, and shows the end once it is shown. Cheap: a
  // flood's lines come in one after the other without a turn of the loop between them.
  // REQUIRES: `text` is valid UTF-8 (ToolkitUtf8 makes it so).
  void AppendShown(std::string_view text, const wxColour& colour);
  // Lowers (or raises) the bounds for the text written from now on (tests use small ones). Bounds
  // below 1 count as 1.
  void SetBounds(size_t keptBytes, size_t keptLines);

  // The text the pane holds, as it was written: the notice (when earlier lines left), then every
  // piece, shown or still waiting, without the line ends put in to show long lines in pieces.
  wxString HeldText() const;
  // True while written text waits to be shown.
  bool HasWaitingText() const { return !waiting_.empty(); }

  // Empties the pane, the waiting text too; the next lines start it afresh, without the notice.
  void Clear() override;

  // Text written from now on gets `style` as it is (an empty style: plain text). Always true.
  bool SetDefaultStyle(const wxTextAttr& style) override;
  // The background under the whole text; the default style keeps no background.
  bool SetBackgroundColour(const wxColour& colour) override;
  // The font of the whole text, which is not written again. False when the font is unchanged.
  bool SetFont(const wxFont& font) override;

 private:
  // What one AppendShown (or the notice) wrote: its characters in the control (0 while it waits),
  // its UTF-8 bytes as written (as the toolkit keeps it) and its lines.
  struct Piece {
    uint32_t chars;
    uint32_t bytes;
    uint32_t lines;
  };
  // A text waiting to be shown.
  struct Waiting {
    std::string text;  // UTF-8
    wxColour colour;
  };
  // The piece `text` (UTF-8) makes, with `chars` characters shown.
  static Piece PieceOf(std::string_view text, size_t chars);

  // Counts `piece` as held, last (or `first`).
  void Hold(const Piece& piece, bool first);
  // Drops the oldest pieces down to fifteen sixteenths of both bounds and puts the notice first.
  void DropOldestPieces();
  // Shows waiting texts, the first one always, the others while kShowSliceMs has not passed.
  void ShowWaitingSlice();
  // `text` with a line end put in at each cut of its lines longer than kShownLineLength; the
  // line ends' positions are noted as lying `at` characters on in the control.
  wxString WithLineEndsPutIn(const wxString& text, long at);
  // The control's text between `from` and `to` without the line ends put in.
  wxString HeldRange(long from, long to) const;
  void OnIdle(wxIdleEvent& event);
  void OnCopy(wxClipboardTextEvent& event);

  size_t keptBytes_ = kKeptBytes;
  size_t keptLines_ = kKeptLines;
  std::deque<Piece> pieces_;
  std::deque<Waiting> waiting_;
  std::deque<int64_t> lineEnds_;
  int64_t origin_ = 0;
  size_t shownChars_ = 0;
  size_t heldBytes_ = 0;
  size_t heldLines_ = 0;
  bool noticeShown_ = false;
};

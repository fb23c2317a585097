#include "mainwindow/conversation_text_ctrl.h"

#include <cassert>

namespace {

// The bytes `text` takes as UTF-8 (the toolkit keeps the pane's text so).
size_t Utf8Length(const wxString& text) {
  size_t bytes = 0;
  for (const wxUniChar c : text) {
    const wxUint32 code = c.GetValue();
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return bytes;
}

}  // namespace

ConversationTextCtrl::Piece ConversationTextCtrl::PieceOf(const wxString& text) {
  // A piece counts as one line at least, so that the pieces held are bounded by the line bound.
  const size_t lineEnds = text.Freq('\n');
  return Piece{static_cast<uint32_t>(text.length()), static_cast<uint32_t>(Utf8Length(text)),
               static_cast<uint32_t>(lineEnds > 0 ? lineEnds : 1)};
}

void ConversationTextCtrl::AppendShown(const wxString& text, const wxColour& colour) {
  // A text colour alone: the pane's own background shows under every line, so a background
  // choice reaches the lines already shown as well.
  SetDefaultStyle(wxTextAttr(colour));
  AppendText(text);
  SetDefaultStyle(wxTextAttr(*wxBLACK));
  Hold(PieceOf(text), false);
  if (heldBytes_ > keptBytes_ || heldLines_ > keptLines_) DropOldestPieces();
  ShowPosition(GetLastPosition());
}

void ConversationTextCtrl::SetBounds(size_t keptBytes, size_t keptLines) {
  keptBytes_ = keptBytes < 1 ? 1 : keptBytes;
  keptLines_ = keptLines < 1 ? 1 : keptLines;
}

void ConversationTextCtrl::Clear() {
  wxTextCtrl::Clear();
  pieces_.clear();
  heldChars_ = heldBytes_ = heldLines_ = 0;
  noticeShown_ = false;
}

void ConversationTextCtrl::Hold(const Piece& piece, bool first) {
  if (first) {
    pieces_.push_front(piece);
  } else {
    pieces_.push_back(piece);
  }
  heldChars_ += piece.chars;
  heldBytes_ += piece.bytes;
  heldLines_ += piece.lines;
}

void ConversationTextCtrl::DropOldestPieces() {
  // Only AppendShown and Clear write the pane's text.
  assert(heldChars_ == static_cast<size_t>(GetLastPosition()));
  const size_t targetBytes = keptBytes_ - keptBytes_ / 16;
  const size_t targetLines = keptLines_ - keptLines_ / 16;
  // The notice goes with the pieces after it and comes back first.
  long cut = 0;
  size_t dropped = 0;
  auto drop = [&] {
    const Piece& piece = pieces_[dropped++];
    cut += static_cast<long>(piece.chars);
    heldChars_ -= piece.chars;
    heldBytes_ -= piece.bytes;
    heldLines_ -= piece.lines;
  };
  if (noticeShown_) drop();
  while (dropped < pieces_.size() && (heldBytes_ > targetBytes || heldLines_ > targetLines)) {
    drop();
  }
  pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(dropped));
  const wxString notice = wxString(kEarlierLinesNotice) + "\n";
  Replace(0, cut, notice);
  Hold(PieceOf(notice), true);
  noticeShown_ = true;
}

bool ConversationTextCtrl::SetDefaultStyle(const wxTextAttr& style) {
  m_defaultStyle = style;
  return true;
}

bool ConversationTextCtrl::SetBackgroundColour(const wxColour& colour) {
  const wxTextAttr style = m_defaultStyle;
  const bool changed = wxTextCtrl::SetBackgroundColour(colour);
  m_defaultStyle = style;
  return changed;
}

bool ConversationTextCtrl::SetFont(const wxFont& font) {
  // The window's font reaches all text that names no font of its own (none here); the text
  // control's own version would also write the text again in the default style.
  return wxTextCtrlBase::SetFont(font);
}

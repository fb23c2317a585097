#include "mainwindow/conversation_text_ctrl.h"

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

long LineEnds(const wxString& text) { return static_cast<long>(text.Freq('\n')); }

}  // namespace

void ConversationTextCtrl::AppendShown(const wxString& text, const wxColour& colour) {
  // A text colour alone: the pane's own background shows under every line, so a background
  // choice reaches the lines already shown as well.
  SetDefaultStyle(wxTextAttr(colour));
  AppendText(text);
  SetDefaultStyle(wxTextAttr(*wxBLACK));
  heldBytes_ += Utf8Length(text);
  heldLineEnds_ += LineEnds(text);
  if (heldBytes_ > keptBytes_ || heldLineEnds_ > keptLines_) DropOldestLines();
  ShowPosition(GetLastPosition());
}

void ConversationTextCtrl::SetBounds(size_t keptBytes, long keptLines) {
  keptBytes_ = keptBytes < 1 ? 1 : keptBytes;
  keptLines_ = keptLines < 1 ? 1 : keptLines;
}

void ConversationTextCtrl::Clear() {
  wxTextCtrl::Clear();
  heldBytes_ = 0;
  heldLineEnds_ = 0;
  noticeShown_ = false;
}

void ConversationTextCtrl::DropOldestLines() {
  const size_t targetBytes = keptBytes_ - keptBytes_ / 8;
  const long targetLineEnds = keptLines_ - keptLines_ / 8;
  // The lines after the notice are the ones to drop, whole, from the first on: as many as the
  // line bound asks, and at least those that hold the bytes the byte bound asks. A character is
  // at least one byte, so the first `excess` characters after the notice hold that many bytes at
  // least (more where they are wider: then more is dropped than asked).
  const long first = noticeShown_ ? 1 : 0;
  const long firstStart = XYToPosition(0, first);
  if (firstStart < 0) return;  // nothing after the notice
  const long end = GetLastPosition();
  const long lines = GetNumberOfLines();
  const size_t excessBytes = heldBytes_ > targetBytes ? heldBytes_ - targetBytes : 0;
  long cutLine = first + (heldLineEnds_ > targetLineEnds ? heldLineEnds_ - targetLineEnds : 0);
  if (excessBytes > 0) {
    const long reach = excessBytes < static_cast<size_t>(end - firstStart)
                           ? firstStart + static_cast<long>(excessBytes)
                           : end;
    long column = 0;
    long line = 0;
    if (PositionToXY(reach, &column, &line) && line + 1 > cutLine) cutLine = line + 1;
  }
  if (cutLine <= first) return;
  long cut = XYToPosition(0, cutLine);
  if (cut < 0) {  // every line goes
    cut = end;
    cutLine = lines;
  }
  // Measured line by line: the toolkit hands out a range only by way of the whole text, which
  // would cost more memory than the drop frees.
  size_t droppedBytes = 0;
  for (long line = 0; line < cutLine; ++line) droppedBytes += Utf8Length(GetLineText(line)) + 1;
  const wxString notice = wxString(kEarlierLinesNotice) + "\n";
  Replace(0, cut, notice);
  heldBytes_ = (heldBytes_ > droppedBytes ? heldBytes_ - droppedBytes : 0) + Utf8Length(notice);
  heldLineEnds_ = GetNumberOfLines() - 1;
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

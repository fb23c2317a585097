#include "mainwindow/conversation_text_ctrl.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/event.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string>
#include <vector>

#include "support/platform/line_cuts.h"

ConversationTextCtrl::ConversationTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                                           const wxPoint& pos, const wxSize& size, long style,
                                           const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, wxEmptyString, pos, size, style, validator, name) {
  Bind(wxEVT_IDLE, &ConversationTextCtrl::OnIdle, this);
  Bind(wxEVT_TEXT_COPY, &ConversationTextCtrl::OnCopy, this);
  if (!value.empty()) AppendShown(value.utf8_string(), *wxBLACK);
}

ConversationTextCtrl::Piece ConversationTextCtrl::PieceOf(std::string_view text, size_t chars) {
  // A piece counts as one line at least, so that the pieces held are bounded by the line bound.
  const size_t lineEnds = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  return Piece{static_cast<uint32_t>(chars), static_cast<uint32_t>(text.size()),
               static_cast<uint32_t>(lineEnds > 0 ? lineEnds : 1)};
}

void ConversationTextCtrl::AppendShown(std::string_view text, const wxColour& colour) {
  const Piece piece = PieceOf(text, 0);
  // The copy is the GUI thread's: once shown or dropped, its memory goes back where the toolkit
  // takes its own from (a worker's copy would go back to the worker's heap, and stay there).
  waiting_.push_back(Waiting{std::string(text), colour});
  Hold(piece, false);
  if (heldBytes_ > keptBytes_ || heldLines_ > keptLines_) DropOldestPieces();
  // The text is shown at the next idle turn.
  if (wxTheApp != nullptr) wxTheApp->WakeUpIdle();
}

void ConversationTextCtrl::SetBounds(size_t keptBytes, size_t keptLines) {
  keptBytes_ = keptBytes < 1 ? 1 : keptBytes;
  keptLines_ = keptLines < 1 ? 1 : keptLines;
}

void ConversationTextCtrl::Clear() {
  wxTextCtrl::Clear();
  pieces_.clear();
  waiting_.clear();
  lineEnds_.clear();
  origin_ = 0;
  shownChars_ = heldBytes_ = heldLines_ = 0;
  noticeShown_ = false;
}

void ConversationTextCtrl::Hold(const Piece& piece, bool first) {
  if (first) {
    pieces_.push_front(piece);
  } else {
    pieces_.push_back(piece);
  }
  shownChars_ += piece.chars;
  heldBytes_ += piece.bytes;
  heldLines_ += piece.lines;
}

void ConversationTextCtrl::DropOldestPieces() {
  // Only AppendShown and Clear write the control's text.
  assert(shownChars_ == static_cast<size_t>(GetLastPosition()));
  const size_t shownPieces = pieces_.size() - waiting_.size();
  const size_t targetBytes = keptBytes_ - keptBytes_ / 16;
  const size_t targetLines = keptLines_ - keptLines_ / 16;
  // The notice goes with the pieces after it and comes back first.
  long cut = 0;
  size_t dropped = 0;
  auto drop = [&] {
    const Piece& piece = pieces_[dropped++];
    cut += static_cast<long>(piece.chars);
    shownChars_ -= piece.chars;
    heldBytes_ -= piece.bytes;
    heldLines_ -= piece.lines;
  };
  const bool noticeWasShown = noticeShown_;
  if (noticeShown_) drop();
  while (dropped < pieces_.size() && (heldBytes_ > targetBytes || heldLines_ > targetLines)) {
    drop();
  }
  pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(dropped));
  if (dropped > shownPieces) {
    waiting_.erase(waiting_.begin(),
                   waiting_.begin() + static_cast<std::ptrdiff_t>(dropped - shownPieces));
  }
  while (!lineEnds_.empty() && lineEnds_.front() - origin_ < cut) lineEnds_.pop_front();
  const std::string notice = std::string(kEarlierLinesNotice) + "\n";  // ASCII
  const long noticeChars = static_cast<long>(notice.size());
  // Only waiting text dropped: the control already starts with the notice.
  if (!noticeWasShown || cut != noticeChars) Replace(0, cut, wxString::FromAscii(notice.c_str()));
  origin_ += cut - noticeChars;
  Hold(PieceOf(notice, notice.size()), true);
  noticeShown_ = true;
}

void ConversationTextCtrl::ShowWaitingSlice() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  do {
    const Waiting waiting = std::move(waiting_.front());
    waiting_.pop_front();
    const wxString shown = WithLineEndsPutIn(wxString::FromUTF8(waiting.text), GetLastPosition());
    // A text colour alone: the pane's own background shows under every line, so a background
    // choice reaches the lines already shown as well.
    SetDefaultStyle(wxTextAttr(waiting.colour));
    AppendText(shown);
    SetDefaultStyle(wxTextAttr(*wxBLACK));
    Piece& piece = pieces_[pieces_.size() - 1 - waiting_.size()];
    piece.chars = static_cast<uint32_t>(shown.length());
    shownChars_ += piece.chars;
  } while (!waiting_.empty() && Clock::now() - start < std::chrono::milliseconds(kShowSliceMs));
  ShowPosition(GetLastPosition());
}

wxString ConversationTextCtrl::WithLineEndsPutIn(const wxString& text, long at) {
  wxString shown;
  size_t lineStart = 0;
  while (lineStart <= text.length()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == wxString::npos) lineEnd = text.length();
    if (lineEnd - lineStart > kShownLineLength) {
      std::u32string line;
      line.reserve(lineEnd - lineStart);
      for (size_t i = lineStart; i < lineEnd; ++i) line.push_back(text[i].GetValue());
      size_t from = 0;
      for (const size_t cut : ShownLineCuts(line, kShownLineLength)) {
        shown.append(text, lineStart + from, cut - from);
        lineEnds_.push_back(at + static_cast<int64_t>(shown.length()) + origin_);
        shown += '\n';
        from = cut;
      }
      shown.append(text, lineStart + from, lineEnd - lineStart - from);
    } else {
      shown.append(text, lineStart, lineEnd - lineStart);
    }
    if (lineEnd < text.length()) shown += '\n';
    lineStart = lineEnd + 1;
  }
  return shown;
}

wxString ConversationTextCtrl::HeldRange(long from, long to) const {
  const wxString shown = GetRange(from, to);
  wxString held;
  held.reserve(shown.length());
  size_t at = 0;
  for (auto lineEnd = std::lower_bound(lineEnds_.begin(), lineEnds_.end(), from + origin_);
       lineEnd != lineEnds_.end() && *lineEnd - origin_ < to; ++lineEnd) {
    const size_t end = static_cast<size_t>(*lineEnd - origin_ - from);
    held.append(shown, at, end - at);
    at = end + 1;
  }
  held.append(shown, at, wxString::npos);
  return held;
}

wxString ConversationTextCtrl::HeldText() const {
  wxString held = HeldRange(0, GetLastPosition());
  for (const Waiting& waiting : waiting_) held += wxString::FromUTF8(waiting.text);
  return held;
}

void ConversationTextCtrl::OnIdle(wxIdleEvent& event) {
  event.Skip();
  if (waiting_.empty()) return;
  ShowWaitingSlice();
  if (!waiting_.empty()) event.RequestMore();
}

void ConversationTextCtrl::OnCopy(wxClipboardTextEvent& event) {
  long from = 0;
  long to = 0;
  GetSelection(&from, &to);
  // The toolkit copies a selection that holds none of the line ends put in as it is.
  auto firstAfter = std::lower_bound(lineEnds_.begin(), lineEnds_.end(), from + origin_);
  if (firstAfter == lineEnds_.end() || *firstAfter - origin_ >= to) {
    event.Skip();
    return;
  }
  if (wxTheClipboard->Open()) {
    wxTheClipboard->SetData(new wxTextDataObject(HeldRange(from, to)));
    wxTheClipboard->Close();
  }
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

#include "mainwindow/conversation_text_ctrl.h"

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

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

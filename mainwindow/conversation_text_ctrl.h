// ConversationTextCtrl: the rich text control of the conversation pane, whose lines show the
// pane's background as it is now, while each keeps the text colour it was written in.
//
// The toolkit's own control bakes the background of the moment into the text: a default style is
// filled from the control's colours, and a background colour becomes part of the default style.
// Here a default style sets only what it names (a text colour) and the background is the
// control's alone, so a background choice reaches every line already shown.
#pragma once

#include <wx/textctrl.h>

class ConversationTextCtrl : public wxTextCtrl {
 public:
  using wxTextCtrl::wxTextCtrl;

  // Text written from now on gets `style` as it is (an empty style: plain text). Always true.
  // REQUIRES: GUI thread (as for every call of the control)
  bool SetDefaultStyle(const wxTextAttr& style) override;
  // The background under the whole text; the default style keeps no background.
  bool SetBackgroundColour(const wxColour& colour) override;
};

// ConversationTextCtrl: the rich text control of the conversation pane, whose lines show the
// pane's background and font as they are now, while each keeps the text colour it was written in.
//
// The toolkit's own control bakes the look of the moment into the text: a default style is filled
// from the control's colours, a background colour becomes part of the default style, and a font
// change writes the whole text again in the default style (every line then in one colour). Here a
// default style sets only what it names (a text colour), and the background and font are the
// control's alone, so a background or font choice reaches every line shown and changes no line's
// colour.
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
  // The font of the whole text, which is not written again. False when the font is unchanged.
  bool SetFont(const wxFont& font) override;
};

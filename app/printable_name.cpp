/*
 * Turns names chosen by a peer into ShownText's one-line name form.
 */
#include "app/printable_name.h"

#include "support/text/shown_text.h"

vqString PrintableName(const vqString& name) { return ShownText(name, ShownTextForm::kName); }

vqString PrintableName(const char* name) { return PrintableName(vqString(name)); }

// The windows' yes/no question: a modal "Program Message" box with Yes and No.
#pragma once

#include "mainwindow/yes_no_question.h"

class wxWindow;

// Puts `text` (UTF-8 bytes) to the user in a box over `parent`; false only for the answer No.
// REQUIRES: GUI thread.
bool AskYesNo(const char* text, wxWindow* parent);

// A YesNoQuestion that asks with AskYesNo over `parent`, which must outlive it.
YesNoQuestion QuestionBox(wxWindow* parent);

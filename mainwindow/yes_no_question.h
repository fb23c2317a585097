// YesNoQuestion: a question the windows put to the user before they end something the user may
// still want, answered yes or no. The program's asks with a modal box (mainwindow/question_box.h);
// tests give a scripted one.
#pragma once

#include <functional>

// Puts `text` to the user; true for yes (go on), false for no (leave things as they are).
using YesNoQuestion = std::function<bool(const char* text)>;

// What View Toolbar and Move Toolbar do to the toolbar, the configuration and the two check marks,
// as a plain function of the state before the command, so that the whole table can be checked
// without a display.
//
// View Toolbar (the menu has already toggled its check mark): checked now → build the bar in the
// configured orientation and write "ViewToolBar" = "TRUE"; unchecked → remove the bar, clear
// Move Toolbar's mark and write "FALSE".
// Move Toolbar (the menu has already toggled its own mark, which only alternates): turn the
// configured orientation, write it to "ToolBarOrientation", and build the bar in that orientation,
// shown even when it was hidden (View Toolbar's mark and key stay as they are).
#pragma once

enum class ToolBarCommand { kView, kMove };

struct ToolBarState {
  bool viewChecked = false;    // View Toolbar's mark, after the menu toggled it for kView
  bool moveChecked = false;    // Move Toolbar's mark, after the menu toggled it for kMove
  int configuredHorizontal = 1;  // AppGlobals::toolBarHorizontal (non-zero: horizontal)
  int frameHorizontal = 1;       // the frame's horizontal-toolbar flag (1 / 0)
};

struct ToolBarPlan {
  bool build = false;   // delete any bar and build a new one in frame.frameHorizontal
  bool remove = false;  // delete the bar, build none
  ToolBarState after;   // the marks and flags once the command ran
  const char* viewKeyValue = nullptr;         // "TRUE" / "FALSE" for "ViewToolBar"; null: unwritten
  const char* orientationKeyValue = nullptr;  // "Horizontal" / "Vertical"; null: unwritten
};

ToolBarPlan PlanToolBarCommand(ToolBarCommand command, const ToolBarState& before);

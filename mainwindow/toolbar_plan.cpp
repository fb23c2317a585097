#include "mainwindow/toolbar_plan.h"

#include "app/config_keys.h"

namespace {
constexpr const char kWordHorizontal[] = "Horizontal";
}  // namespace

ToolBarPlan PlanToolBarCommand(ToolBarCommand command, const ToolBarState& before) {
  ToolBarPlan plan;
  plan.after = before;
  if (command == ToolBarCommand::kView) {
    if (before.viewChecked) {
      plan.after.frameHorizontal = before.configuredHorizontal != 0 ? 1 : 0;
      plan.build = true;
      plan.viewKeyValue = kWordTrue;
    } else {
      plan.after.moveChecked = false;
      plan.remove = true;
      plan.viewKeyValue = kWordFalse;
    }
    return plan;
  }
  plan.after.configuredHorizontal = before.configuredHorizontal != 0 ? 0 : 1;
  plan.orientationKeyValue = plan.after.configuredHorizontal != 0 ? kWordHorizontal : kWordVertical;
  // The bar follows the orientation just written. (Inverting the frame's own flag would build the
  // wrong orientation when the program started with the bar hidden and set vertical: the flag
  // then still says horizontal.)
  plan.after.frameHorizontal = plan.after.configuredHorizontal;
  plan.build = true;
  return plan;
}

// The toolbar commands' state table: what View Toolbar and Move Toolbar build or remove, which keys
// they write and where the check marks and orientation flags end.
#include "mainwindow/toolbar_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string WrittenText(const char* value) { return value == nullptr ? "(unwritten)" : value; }

struct PlanCase {
  const char* name;
  ToolBarCommand command;
  ToolBarState before;
  bool build;
  bool remove;
  int configuredAfter;
  int frameAfter;
  bool moveCheckedAfter;
  const char* viewKey;
  const char* orientationKey;
};

TEST(ToolBarPlanTest, StateTable) {
  // before = {viewChecked, moveChecked, configuredHorizontal, frameHorizontal}
  const PlanCase cases[] = {
      // View Toolbar checked (was off): built in the configured orientation, "TRUE".
      {"view on, horizontal", ToolBarCommand::kView, {true, false, 1, 1}, true, false, 1, 1,
       false, "TRUE", nullptr},
      {"view on, vertical", ToolBarCommand::kView, {true, false, 0, 1}, true, false, 0, 0, false,
       "TRUE", nullptr},
      // Any non-zero configured value counts as horizontal.
      {"view on, odd value", ToolBarCommand::kView, {true, true, 7, 0}, true, false, 7, 1, true,
       "TRUE", nullptr},
      // View Toolbar unchecked: removed, Move's mark cleared, "FALSE"; orientation kept.
      {"view off", ToolBarCommand::kView, {false, true, 0, 0}, false, true, 0, 0, false, "FALSE",
       nullptr},
      // Move Toolbar while shown: turned and rebuilt; View's key unwritten.
      {"move shown horizontal", ToolBarCommand::kMove, {true, true, 1, 1}, true, false, 0, 0,
       true, nullptr, "Vertical"},
      {"move shown vertical", ToolBarCommand::kMove, {true, false, 0, 0}, true, false, 1, 1,
       false, nullptr, "Horizontal"},
      // Move Toolbar while hidden: shown in the new orientation, which is written. The frame's
      // flag may disagree with the configuration here (hidden and vertical at start); the bar
      // follows what was written.
      {"move hidden, flags agree", ToolBarCommand::kMove, {false, true, 1, 1}, true, false, 0, 0,
       true, nullptr, "Vertical"},
      {"move hidden, flags disagree", ToolBarCommand::kMove, {false, true, 0, 1}, true, false, 1,
       1, true, nullptr, "Horizontal"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolBarPlan plan = PlanToolBarCommand(c.command, c.before);
    EXPECT_EQ(plan.build, c.build);
    EXPECT_EQ(plan.remove, c.remove);
    EXPECT_EQ(plan.after.configuredHorizontal, c.configuredAfter);
    EXPECT_EQ(plan.after.frameHorizontal, c.frameAfter);
    EXPECT_EQ(plan.after.moveChecked, c.moveCheckedAfter);
    EXPECT_EQ(plan.after.viewChecked, c.before.viewChecked);
    EXPECT_EQ(WrittenText(plan.viewKeyValue), WrittenText(c.viewKey));
    EXPECT_EQ(WrittenText(plan.orientationKeyValue), WrittenText(c.orientationKey));
  }
}

}  // namespace

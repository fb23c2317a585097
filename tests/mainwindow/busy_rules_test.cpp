/*
 * Drives the busy gauge's rules through short call sequences and checks the level count, the gauge
 * position and the return values that tell a caller what to redraw. The nesting table takes a new
 * BusyRules for each row, while the light table lets one object's state run on from row to row.
 * The last test needs no gauge: it checks the clock text under a fixed time locale.
 */
#include <gtest/gtest.h>
#include <wx/datetime.h>

#include <clocale>
#include <string>
#include <vector>

#include "mainwindow/busy_rules.h"
#include "mainwindow/main_status_bar.h"

namespace {

struct BusyCase {
  const char* name;
  std::vector<char> calls;  // 'b' begin, 'e' end, 's' one tick
  bool busy;
  int count;
  int position;
};

TEST(BusyRulesTest, BeginsAndEndsNestAndNeverGoBelowNone) {
  // In the row b b s e s e, the first end leaves one level open and the position at 1, the next
  // tick moves it to 2, and the second end drops both to 0.
  const BusyCase cases[] = {
      {"one level steps", {'b', 's', 's'}, true, 1, 2},
      {"two begins, one end keep stepping", {'b', 'b', 's', 'e', 's'}, true, 1, 2},
      {"the second end stops at 0", {'b', 'b', 's', 'e', 's', 'e'}, false, 0, 0},
      {"an end alone leaves none and 0", {'e'}, false, 0, 0},
      {"an end alone stops a running gauge's extra end", {'b', 's', 'e', 'e', 's'}, false, 0, 0},
      {"ticks without a level do not step", {'s', 's'}, false, 0, 0},
      {"a begin after a stray end counts from none", {'e', 'b', 's'}, true, 1, 1},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BusyRules rules;
    for (char call : c.calls) {
      if (call == 'b') rules.Begin();
      if (call == 'e') rules.End();
      if (call == 's') rules.Step();
    }
    EXPECT_EQ(rules.Busy(), c.busy);
    EXPECT_EQ(rules.Count(), c.count);
    EXPECT_EQ(rules.Position(), c.position);
  }
}

TEST(BusyRulesTest, EndReportsWhenTheGaugeMustReset) {
  BusyRules rules;
  rules.Begin();
  rules.Begin();
  // End returns false while a level is still open and true once none is left.
  EXPECT_FALSE(rules.End());
  EXPECT_TRUE(rules.End());
  EXPECT_TRUE(rules.End());  // a stray end resets again
}

TEST(BusyRulesTest, StepWrapsAfterTheLastPosition) {
  BusyRules rules;
  rules.Begin();
  for (int i = 1; i <= BusyRules::kLastPosition; ++i) {
    ASSERT_TRUE(rules.Step());
    EXPECT_EQ(rules.Position(), i);
  }
  // The wrap to 0 still counts as a step, so Step returns true here too.
  EXPECT_TRUE(rules.Step());
  EXPECT_EQ(rules.Position(), 0);
  rules.Step();
  EXPECT_EQ(rules.Position(), 1);
}

TEST(BusyRulesTest, LightIsGreenForEveryStateButZeroAndRepaintsOnlyOnAChange) {
  BusyRules rules;
  EXPECT_EQ(rules.LightState(), 1);  // green at the start
  struct LightCase {
    int state;
    bool repaint;
    bool on;
  };
  // The rows share one BusyRules, so their order matters. Going from 2 to -1 repaints although
  // both are green: the state is compared, not the colour.
  const LightCase cases[] = {{1, false, true}, {0, true, false}, {0, false, false},
                             {2, true, true},  {-1, true, true}, {-1, false, true},
                             {0, true, false}, {1, true, true}};
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(rules.SetLightState(c.state), c.repaint);
    EXPECT_EQ(BusyRules::LightOn(rules.LightState()), c.on);
  }
}

TEST(ClockTextTest, FormatsTheLocalTimeOfDayInTheLocale) {
  const char* old = std::setlocale(LC_TIME, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string behind the pointer.
  const std::string saved = old != nullptr ? old : "C";
  std::setlocale(LC_TIME, "C");
  const wxDateTime time(5, wxDateTime::Mar, 2026, 14, 7, 9);  // local time
  EXPECT_EQ(MainStatusBar::ClockText(time), "14:07:09");
  std::setlocale(LC_TIME, saved.c_str());
}

}  // namespace

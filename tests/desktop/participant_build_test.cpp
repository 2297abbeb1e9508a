// What the participant build leaves out: no operator menu behind a right
// click, no names on the screen records, the class brush for the
// background, and a hidden cursor while a trial block runs.
#include <gtest/gtest.h>

#include <cstring>

#include "content/content.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

class ParticipantBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        driver.start(ProgramEntry);
        // The first tick puts the selector up; without this wait the controls "1" and "2" would
        // not be there for the tests to use.
        driver.wait(USER_TIMER_MINIMUM);
    }
    sim::Driver driver;
};

TEST_F(ParticipantBuild, RightClickDoesNothing) {
    // Taken once the selector is drawn, so the comparison below counts only what the right clicks
    // themselves cause.
    const size_t posted = sim::DrawingLog().size();
    driver.rightClickAt(POINT{5, 5});
    const RECT option = driver.rectOf(driver.findControl("2"));
    // Two pixels inside the option's own rectangle, so that a child control is tried as well as
    // the bare point 5,5.
    driver.rightClickAt(POINT{option.left + 2, option.top + 2});
    EXPECT_TRUE(driver.popupMenus().empty());
    EXPECT_EQ(Results.condition, 0u);
    EXPECT_EQ(ScreenIndex, 1u);
    EXPECT_EQ(sim::DrawingLog().size(), posted) << "nothing was drawn";
    driver.clickControl("2");
    driver.wait(kTickAfterScreen);
    EXPECT_EQ(Results.condition, 2u) << "the selector still works as before";
}

TEST_F(ParticipantBuild, BackgroundIsPaintedWithTheClassBrush) {
    // The checks in the loop pass on an empty log; this flag makes the test fail when no fill of
    // the main window was logged.
    bool filled = false;
    for (const sim::DrawingEvent& e : sim::DrawingLog()) {
        EXPECT_NE(e.operation, "BitBlt");
        if (e.operation == "FillRect" && e.window == MainWindow) {
            filled = true;
            EXPECT_EQ(e.color, RGB(240, 240, 240));
            EXPECT_EQ(e.rect.right, 1280);
            EXPECT_EQ(e.rect.bottom, 1024);
        }
    }
    EXPECT_TRUE(filled);
}

TEST_F(ParticipantBuild, CursorIsHiddenWhileABlockRuns) {
    driver.clickControl("1");
    driver.wait(kTickAfterScreen);
    // Straight to the first block, as the sequencer would start it.
    driver.onProgramThread([] {
        SendMessageA(MainWindow, WM_APP_SKIP, 0, 0);
        // With its timer gone the sequencer cannot start another entry over the one set up by hand
        // here.
        KillTimer(MainWindow, kSequencerTimerId);
        ScreenIndex = 4;
        CurrentRecord = ConditionTable[1][4].record;
        HandlerOf(ConditionTable[1][4].kind)();
        // The index stays one past the entry on the screen: 5 here, as it is 1 while the selector
        // is up.
        ++ScreenIndex;
    });
    // Windows shows the cursor only while this count is zero or more, so one hide takes it from 0
    // to -1.
    EXPECT_EQ(sim::Process().cursorDisplayCount, -1);
    driver.dismissBox();
    // Waits until a trial takes answers, so that the control click below ends a block that is
    // really running.
    ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 5000));
    EXPECT_EQ(sim::Process().cursorDisplayCount, -1);
    driver.clickAt(POINT{5, 5}, sim::kControl);
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0) << "shown again when the block ends";
}

TEST(ParticipantBuildRecords, EveryScreenRecordHasTheEmptyName) {
    // The bound is inclusive because table 0 is walked along with those of the numbered
    // conditions.
    for (uint32_t condition = 0; condition <= kConditionCount; ++condition) {
        for (const ScreenEntry* e = ConditionTable[condition]; e->kind != EntryKind::end; ++e) {
            if (e->record != nullptr) {
                ASSERT_NE(e->record->name, nullptr);
                EXPECT_STREQ(e->record->name, "") << condition;
            }
        }
    }
}

}  // namespace

// A trial block in the operator build: the same block, with the mouse cursor
// left visible so that the operator can reach the menu.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/content.h"
#include "desktop/block_start.h"
#include "desktop/trigger_support.h"
#include "operator/layout_overlay.h"
#include "platform/sim/driver.h"
#include "screens/control_builder.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

TEST(OperatorTrialBlock, CursorStaysVisibleAndPrioritiesAreRaisedAndRestored) {
    sim::Driver driver;
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    StartBlockInPlaceOfScreen(driver, &BlockDesigns[22]);
    ASSERT_NE(driver.openBox(), nullptr);
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0);
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    driver.dismissBox();
    ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 5000));
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0);
    driver.clickAt(POINT{5, 5}, sim::kControl);
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0);
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    EXPECT_TRUE(sim::Process().timerPeriods.empty());
}

// With the layout overlay on, the block's four controls are outlined like
// those of every other screen.
TEST(OperatorTrialBlock, OverlayOutlinesTheBlocksControls) {
    sim::Driver driver;
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    driver.onProgramThread([] {
        ToggleLayoutOverlay();
        SendMessageA(MainWindow, WM_APP_SKIP, 0, 0);
        KillTimer(MainWindow, kSequencerTimerId);
        CurrentRecord = &BlockDesigns[0];
        StartTrialBlock();
    });
    ASSERT_NE(driver.openBox(), nullptr);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(ControlSlots[i].control, nullptr);
        EXPECT_NE(GetWindowLongA(ControlSlots[i].control, GWL_STYLE) & WS_BORDER, 0);
    }
    EXPECT_EQ(ControlSlots[4].control, nullptr);
}

// With --trigger-port the operator build sends the same codes; a block run
// again (the operator's Goto) sends its block's code again.
TEST(OperatorTrialBlock, SendsTheBlocksCodesEachTimeItRuns) {
    sim::SerialPort& port = triggers::GivePort();
    sim::Driver driver;
    triggers::SetArguments(driver, "--trigger-port COM3");
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    const TrialBlockRecord* record = &BlockDesigns[22];
    const triggers::Placement place = triggers::PlacementOf(record);
    std::vector<uint8_t> expected;
    for (int run = 0; run < 2; ++run) {
        triggers::StartBlockAtItsPlace(driver, record, place);
        const auto typed =
            triggers::AnswerBlock(driver, *record, [](uint32_t position) { return position == 0; });
        const std::vector<uint8_t> codes = triggers::BlockCodes(*record, place.block, typed);
        expected.insert(expected.end(), codes.begin(), codes.end());
    }
    EXPECT_EQ(triggers::Values(port.sent), expected);
    const std::vector<uint8_t> sent = triggers::Values(port.sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 100 + place.block), 2);
}

}  // namespace

// The frame log of the frame-locked program: a block's rows against the
// simulated display's log of each refresh, by the compositor's clock where it
// answers and by the kernel's vertical blanks where it does not.
#include "results/frame_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "desktop/display_support.h"
#include "desktop/frame_log_support.h"
#include "desktop/scripted_participant.h"
#include "platform/sim/driver.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

struct ClockCase {
    const char* name;
    // In thousandths of a hertz, so 99980 stands for 99.98 Hz, which whole hertz could not
    // express.
    uint32_t milliHz;
    // Counted from 1: the test takes the record at design - 1 in BlockDesigns, so 0 would index
    // out of range.
    uint32_t design;
    bool compositorClock;
    const char* clock;  // the refresh_clock cell
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLockedFrameLog : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FrameLockedFrameLog, RowsTellTheRefreshesTheScreenShowed) {
    const ClockCase c = GetParam();
    const TempFolder folder("frames");
    sim::Driver driver;
    driver.setCurrentDirectory(folder.path());
    // The display is set up before the program starts, because the program measures the refresh as
    // it starts.
    sim::Display().refreshMilliHz = c.milliHz;
    sim::Display().firstVblankMicros = 3217;
    sim::Display().compositionTiming = c.compositorClock;
    display::TimeLikeWine(c.design);
    driver.start(ProgramEntry);
    ASSERT_EQ(driver.openBox(), nullptr);

    // The design as the first block of condition 1, every prompt answered
    // with its right key 350 ms after it.
    const TrialBlockRecord* record = &BlockDesigns[c.design - 1];
    // Taken before the block starts, so the comparison with the screen leaves out refreshes shown
    // earlier.
    const uint64_t from = sim::VblankIndexAfter(sim::NowMicros());
    driver.onProgramThread([record] {
        SendMessageA(MainWindow, WM_APP_SKIP, 0, 0);
        // With its timer stopped, the sequencer gets no further ticks that could move the run on
        // while the block is set up by hand.
        KillTimer(MainWindow, kSequencerTimerId);
        Results.condition = 1;
        ScreenIndex = 1;
        // ScreenIndex counts from 1 and the table from 0. The search has no bound of its own and
        // relies on condition 1 having a trial block.
        while (ConditionTable[1][ScreenIndex - 1].kind != EntryKind::trialBlock) {
            ++ScreenIndex;
        }
        CurrentRecord = record;
        StartTrialBlock();
    });
    ASSERT_NE(driver.openBox(), nullptr);
    driver.dismissBox();
    // Each pass answers one open response; a message box instead of a response ends the loop. Ten
    // simulated seconds without either fails the test.
    for (;;) {
        ASSERT_TRUE(driver.waitUntil(
            [&driver] { return responseOpen != 0 || driver.openBox() != nullptr; }, 10000));
        if (driver.openBox() != nullptr) {
            break;
        }
        driver.wait(350);
        // The order list turns the trial's position into an index into correctKey, where 0 means
        // "d" and any other value "k".
        driver.type(BlockValue(record->correctKey, BlockValue(record->order, trialPos)) == 0 ? "d"
                                                                                             : "k");
    }
    driver.dismissBox();
    driver.wait(100);

    const std::vector<framelog::Row> rows =
        framelog::Rows(scripted::ReadFile(folder / kFrameLogName));
    ASSERT_EQ(rows.size(), BlockAreaTrialCount(c.design));
    for (const framelog::Row& row : rows) {
        EXPECT_EQ(row.at("refresh_clock"), c.clock);
        EXPECT_EQ(row.at("block"), "1");
        // Paced by refreshes, every face and mask frame has its time.
        EXPECT_EQ(row.at("frames_exact"), "1") << "trial " << row.at("trial");
        EXPECT_EQ(row.at("prompt_first_refresh"), std::to_string(RefreshesFor(1600, c.milliHz)));
    }
    const std::vector<std::string> faults =
        framelog::CompareWithScreen(rows, *record, from, c.milliHz);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

// The first two cases differ only in whether the compositor's clock answers. Test names allow no
// dot, hence 99_98.
INSTANTIATE_TEST_SUITE_P(
    Clocks, FrameLockedFrameLog,
    ::testing::Values(ClockCase{"CompositorClockAt100Hz", 100000, 5, true, "compositor_clock"},
                      ClockCase{"KernelVblankAt100Hz", 100000, 5, false, "kernel_vblank"},
                      ClockCase{"KernelVblankAt99_98Hz", 99980, 1, false, "kernel_vblank"},
                      ClockCase{"HiddenFacesAt200Hz", 200000, 6, true, "compositor_clock"}),
    [](const ::testing::TestParamInfo<ClockCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace

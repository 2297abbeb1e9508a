// The frame-locked program's line in the session log: its own name, the
// refresh it measured at start, frame-locked, and the missed refreshes of
// each block as the blocks counted them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "results/run_provenance.h"
#include "results/session_log.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"

namespace {

TEST(FrameLockedSessionLine, NamesTheProgramItsMeasuredRefreshAndEachBlocksMisses) {
    sim::Driver driver;
    driver.facts().startTick = 5000;
    sim::Display().refreshMilliHz = 100000;
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    ASSERT_EQ(CurrentProvenance.frameLocked, 1u) << "the program ran past its refresh check";
    driver.onProgramThread([] {
        KillTimer(MainWindow, kSequencerTimerId);
        Results.condition = 1;
        std::strcpy(Results.labNumber, "L7");
        // As blocks 3 and 12 counted them.
        CurrentProvenance.missedRefreshes[2] = 4;
        CurrentProvenance.missedRefreshes[11] = 1;
        ScreenIndex = 40;
        SaveResultsStep();
    });
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    std::ifstream in(driver.currentDirectory() + "/" + kSessionLogName, std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    const std::string header = kSessionLogHeader;
    ASSERT_EQ(log.substr(0, header.size()), header);
    const std::string line = log.substr(header.size());
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    std::vector<std::string> cells(1);
    for (char c : line.substr(0, line.size() - 2)) {
        if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    ASSERT_EQ(cells.size(), 55u) << line;
    // The refresh measured first: the run starts after it.
    EXPECT_EQ(cells[1], std::to_string(Results.startTick));
    EXPECT_GT(Results.startTick, 5000u + 1000u);
    EXPECT_EQ(cells[5], "maskface-framelocked");
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 9, cells.begin() + 31),
              (std::vector<std::string>{"1280", "1024", "96", "100.000", "1", "0", "0", "4",
                                        "0",    "0",    "0",  "0",       "0", "0", "0", "0",
                                        "1",    "",     "",   "",        "",  ""}));
}

}  // namespace

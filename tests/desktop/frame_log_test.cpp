// The frame log, "results-frames.csv", as the participant program writes it:
// a block's rows at its end against the simulated display's log of each
// refresh, at rates that fit the schedule and rates that do not; a whole
// run's twelve blocks; a log that cannot be written, which costs the run
// nothing; and the rows the recovery writes for the blocks of an interrupted
// run's checkpoint that the log lacks.
#include "results/frame_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/face_pictures.h"
#include "desktop/display_support.h"
#include "desktop/frame_log_support.h"
#include "platform/sim/driver.h"
#include "results/checkpoint.h"
#include "scripted_participant.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

namespace fs = std::filesystem;
using framelog::Row;
using scripted::ReadFile;
using scripted::WriteFile;

// The entry of the script's first trial block.
uint32_t FirstBlockEntry(uint32_t condition) {
    uint32_t i = 0;
    while (ConditionTable[condition][i].kind != EntryKind::trialBlock) {
        ++i;
    }
    return i;
}

class FrameLogBlock : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTempFolder("frames");
        driver.setCurrentDirectory(folder);
        driver.facts().startTick = 7000;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string log() const { return folder + "/" + kFrameLogName; }

    // Runs design a (1 to 26) as the first block of condition 1, in place of
    // the screen that runs now; answers every prompt with its right key
    // 350 ms after it, but the first with the wrong one, and dismisses the
    // feedback box.
    void runBlock(uint32_t design) {
        record = &BlockDesigns[design - 1];
        startRefresh = sim::VblankIndexAfter(sim::NowMicros());
        driver.onProgramThread([this] {
            SendMessageA(MainWindow, WM_APP_SKIP, 0, 0);
            KillTimer(MainWindow, kSequencerTimerId);
            Results.condition = 1;
            std::strcpy(Results.labNumber, "L,9");
            ScreenIndex = FirstBlockEntry(1) + 1;
            CurrentRecord = record;
            StartTrialBlock();
        });
        ASSERT_NE(driver.openBox(), nullptr);
        driver.dismissBox();
        for (bool first = true;; first = false) {
            ASSERT_TRUE(driver.waitUntil(
                [this] { return responseOpen != 0 || driver.openBox() != nullptr; }, 10000));
            if (driver.openBox() != nullptr) {
                break;
            }
            driver.wait(350);
            const uint32_t t = BlockValue(record->order, trialPos);
            const bool d = BlockValue(record->correctKey, t) == 0;
            if (first) {
                driver.type(d ? "k" : "d");
                driver.wait(200);
            }
            driver.type(d ? "d" : "k");
        }
        ASSERT_EQ(driver.openBox()->caption, "Feedback");
        driver.dismissBox();
        driver.wait(100);
    }

    // The cells every row of the block has from its key to its face.
    void expectKeyAndTrials(const std::vector<Row>& rows, const char* block) {
        ASSERT_EQ(rows.size(),
                  BlockAreaTrialCount(static_cast<uint32_t>(record - BlockDesigns) + 1));
        for (size_t p = 0; p < rows.size(); ++p) {
            const Row& row = rows[p];
            EXPECT_EQ(row.at("<cells>"), "82");
            EXPECT_EQ(row.at("recorded"), "block_end");
            EXPECT_EQ(row.at("start_tick"), "7000");
            EXPECT_EQ(row.at("local_time"), "2026-12-18T09:30:15.250");
            EXPECT_EQ(row.at("lab"), "L,9");
            EXPECT_EQ(row.at("block"), block);
            EXPECT_EQ(row.at("trial"), std::to_string(p + 1));
            const uint32_t face = record->trials[BlockValue(record->order, p)]->faceIndex;
            EXPECT_EQ(row.at("face_picture"),
                      face == 0 ? "0" : std::to_string(FacePictureId(face)));
        }
    }

    sim::Driver driver;
    std::string folder;
    const TrialBlockRecord* record = nullptr;
    uint64_t startRefresh = 0;
};

struct BlockCase {
    const char* name;
    uint32_t milliHz;
    uint32_t design;
    const char* rate;  // the refresh_hz cell
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLogRows : public FrameLogBlock, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(FrameLogRows, TellEachStepsRefreshesAsTheScreenShowedThem) {
    const BlockCase c = GetParam();
    sim::Display().refreshMilliHz = c.milliHz;
    sim::Display().firstVblankMicros = 2345;
    display::TimeLikeWine(c.design);
    driver.start(ProgramEntry);
    runBlock(c.design);

    const std::vector<Row> rows = framelog::Rows(ReadFile(log()));
    expectKeyAndTrials(rows, "1");
    uint32_t exact = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(row.at("refresh_clock"), "compositor_clock");
        EXPECT_EQ(row.at("refresh_hz"), c.rate);
        EXPECT_EQ(row.at("fixation_first_refresh"), "0");
        exact += row.at("frames_exact") == "1" ? 1 : 0;
    }
    const std::vector<std::string> faults =
        framelog::CompareWithScreen(rows, *record, startRefresh, c.milliHz);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    // No face or mask frame can have its time where a duration is no whole
    // number of refreshes.
    if (!FitsRefresh(record->faceDuration, c.milliHz) ||
        !FitsRefresh(100 - record->faceDuration, c.milliHz)) {
        EXPECT_EQ(exact, 0u);
    }
    std::printf("%s: %u of %zu trials with every face and mask frame exact\n", c.name, exact,
                rows.size());
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameLogRows,
                         ::testing::Values(BlockCase{"Faces40At100Hz", 100000, 5, "100.000"},
                                           BlockCase{"Faces80At100Hz", 100000, 1, "100.000"},
                                           BlockCase{"HiddenFacesAt100Hz", 100000, 6, "100.000"},
                                           BlockCase{"Faces40At60Hz", 60000, 5, "60.000"},
                                           BlockCase{"Faces80At59_94Hz", 59940, 1, "59.940"}),
                         [](const ::testing::TestParamInfo<BlockCase>& paramInfo) {
                             return paramInfo.param.name;
                         });

// Without the compositor's clock the participant program cannot tell
// refreshes: the rows are there, their refresh cells empty.
TEST_F(FrameLogBlock, WithoutARefreshClockTheRowsSayNone) {
    sim::Display().compositionTiming = false;
    driver.start(ProgramEntry);
    runBlock(5);
    const std::vector<Row> rows = framelog::Rows(ReadFile(log()));
    expectKeyAndTrials(rows, "1");
    for (const Row& row : rows) {
        EXPECT_EQ(row.at("refresh_clock"), "none");
        EXPECT_EQ(row.at("refresh_hz"), "");
        EXPECT_EQ(row.at("frames_exact"), "");
        EXPECT_EQ(row.at("face_3_refreshes"), "");
        EXPECT_EQ(row.at("prompt_first_refresh"), "");
    }
}

// The rows go under the rows of earlier blocks, and a row torn by a power
// cut is closed first.
TEST_F(FrameLogBlock, RowsFollowEarlierOnesAndATornRowIsClosed) {
    const std::string earlier = std::string(kFrameLogHeader) + "block_end,1,x,\"L";
    WriteFile(log(), earlier);
    driver.start(ProgramEntry);
    runBlock(1);
    const std::string text = ReadFile(log());
    ASSERT_EQ(text.substr(0, earlier.size() + 3), earlier + "\"\r\n");
    const std::vector<Row> rows = framelog::Rows(text);
    ASSERT_EQ(rows.size(), 17u);
    expectKeyAndTrials({rows.begin() + 1, rows.end()}, "1");
}

// A log that cannot be written: the block ends as it would have, with no box
// beyond its own, the run goes on, and the log is as it was.
struct LogFailure {
    const char* what;
    void (*block)(sim::Driver&, const std::string& folder);
};

void PrintTo(const LogFailure& f, std::ostream* out) {
    *out << f.what;
}

class UnwritableFrameLog : public FrameLogBlock,
                           public ::testing::WithParamInterface<LogFailure> {};

TEST_P(UnwritableFrameLog, CostsTheRunNothing) {
    const std::string earlier = std::string(kFrameLogHeader) + "block_end,1,x,L\r\n";
    WriteFile(log(), earlier);
    driver.start(ProgramEntry);
    GetParam().block(driver, folder);
    const int openFiles = sim::OpenFileCount();
    runBlock(5);
    EXPECT_EQ(ReadFile(log()), earlier);
    // The answers are the block's, and the script goes on to its next screen.
    EXPECT_NE(BlockValue(record->firstRt, BlockValue(record->order, 23)), 0u);
    EXPECT_EQ(driver.openBox(), nullptr);
    ASSERT_TRUE(driver.waitUntil([this] { return ScreenIndex > FirstBlockEntry(1) + 1; }, 2000));
    EXPECT_EQ(sim::OpenFileCount(), openFiles) << "a file left open";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnwritableFrameLog,
    ::testing::Values(LogFailure{"HeldOpenByAnotherProgram",
                                 [](sim::Driver& d, const std::string& f) {
                                     d.holdFileOpen(f + "/" + kFrameLogName);
                                 }},
                      // Room for part of the rows, which the failed append gives back.
                      LogFailure{
                          "DiskFullInTheRows",
                          [](sim::Driver& d, const std::string& f) { d.limitFreeSpace(f, 3000); }}),
    [](const ::testing::TestParamInfo<LogFailure>& paramInfo) { return paramInfo.param.what; });

// ---------------------------------------------------------------------------
// A whole run: twelve blocks' rows, each block's against the screen.

TEST(FrameLogRun, EveryBlockOfAWholeRunHasItsRowsAsTheScreenShowedThem) {
    const TempFolder folder("frames");
    sim::Driver driver;
    driver.setCurrentDirectory(folder.path());
    sim::Display().refreshMilliHz = 100000;
    sim::Display().firstVblankMicros = 1234;
    ResultsRecord expected;
    std::memset(&expected, 0, sizeof expected);
    scripted::Participant participant(driver, expected);
    driver.start(ProgramEntry);
    std::vector<std::pair<const TrialBlockRecord*, uint64_t>> blocks;
    scripted::WalkRun(driver, participant, expected, 2, [&] {
        if (blockRecord != nullptr && (blocks.empty() || blocks.back().first != blockRecord)) {
            blocks.emplace_back(blockRecord, 0);
        }
    });
    driver.runUntilExit(60000);
    ASSERT_EQ(blocks.size(), 12u);

    const std::vector<Row> rows = framelog::Rows(ReadFile(folder / kFrameLogName));
    uint64_t from = 0;
    for (uint32_t b = 1; b <= 12; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        std::vector<Row> block;
        for (const Row& row : rows) {
            if (row.at("block") == std::to_string(b)) {
                block.push_back(row);
            }
        }
        const TrialBlockRecord& design = BlockDesigns[DesignAreaAt(2, b) - 1];
        ASSERT_EQ(block.size(), BlockAreaTrialCount(DesignAreaAt(2, b)));
        for (size_t p = 0; p < block.size(); ++p) {
            EXPECT_EQ(block[p].at("start_tick"), std::to_string(Results.startTick));
            EXPECT_EQ(block[p].at("lab"), "485");
            const uint32_t t = BlockValue(design.order, p);
            const uint32_t face = design.trials[t]->faceIndex;
            EXPECT_EQ(block[p].at("face_picture"),
                      face == 0 ? "0" : std::to_string(FacePictureId(face)));
        }
        const std::vector<std::string> faults =
            framelog::CompareWithScreen(block, design, from, 100000);
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
        // The next block's streams come after this block's.
        const std::vector<uint64_t> onsets = framelog::CrossOnsets(from);
        ASSERT_GE(onsets.size(), block.size());
        from = onsets[block.size() - 1] + 1;
    }
    size_t trials = 0;
    for (uint32_t b = 1; b <= 12; ++b) {
        trials += BlockAreaTrialCount(DesignAreaAt(2, b));
    }
    EXPECT_EQ(rows.size(), trials);
}

// ---------------------------------------------------------------------------
// The recovery.

// An interrupted run of condition 1 whose first two blocks were answered
// (the second's last four trials had not come yet).
ResultsRecord InterruptedRecord(uint32_t& secondBlockTrials) {
    ResultsRecord record = {};
    record.condition = 1;
    record.startTick = 4242;
    record.localTime = {2027, 3, 2, 9, 8, 7, 6, 54};
    std::strcpy(record.labNumber, "33");
    // The start-up facts every run records before its first screen.
    record.osVersion.dwOSVersionInfoSize = sizeof record.osVersion;
    record.osVersion.dwMajorVersion = 10;
    record.osVersion.dwPlatformId = 2;
    record.systemInfo.dwPageSize = 4096;
    record.systemInfo.dwNumberOfProcessors = 4;
    uint32_t position = 0;
    for (const ScreenEntry* e = ConditionTable[1]; e->kind != EntryKind::end && position < 2; ++e) {
        if (e->kind != EntryKind::trialBlock) {
            continue;
        }
        ++position;
        const auto& design = *static_cast<const TrialBlockRecord*>(e->record);
        uint32_t n = 0;
        while (design.trials[n] != nullptr) {
            ++n;
        }
        const uint32_t shown = position == 1 ? n : n - 4;
        for (uint32_t k = 0; k <= n; ++k) {
            // Shown in reverse order.
            const uint32_t t = k < n ? n - 1 - k : n;
            std::memcpy(reinterpret_cast<char*>(&record) + design.order + 4 * k, &t, 4);
            const uint32_t onset = k < shown ? 100000 + k : 0;
            if (k < n) {
                std::memcpy(reinterpret_cast<char*>(&record) + design.onset + 4 * t, &onset, 4);
            }
        }
        secondBlockTrials = shown;
    }
    return record;
}

TEST_F(FrameLogBlock, RecoveryWritesRowsForTheCheckpointsBlocksTheLogLacks) {
    uint32_t secondTrials = 0;
    const ResultsRecord interrupted = InterruptedRecord(secondTrials);
    // Block 1's rows were written at its end; block 2's write had failed.
    const std::string key = "4242,2027-03-09T08:07:06.054,33,";
    const std::string earlier = std::string(kFrameLogHeader) + "block_end,1,x,L\r\n" +
                                "block_end," + key + "1,1,2002,compositor_clock,100.000,1\r\n";
    WriteFile(log(), earlier);
    WriteFile(folder + "/" + kCheckpointName,
              std::string(reinterpret_cast<const char*>(&interrupted), sizeof interrupted));
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    ASSERT_TRUE(fs::exists(folder + "/" + kInterruptedName));

    const std::string text = ReadFile(log());
    ASSERT_EQ(text.substr(0, earlier.size()), earlier);
    // The rows after the earlier ones, read under the header.
    const std::vector<Row> rows =
        framelog::Rows(std::string(kFrameLogHeader) + text.substr(earlier.size()));
    ASSERT_EQ(rows.size(), secondTrials);
    const uint32_t area = DesignAreaAt(1, 2);
    const TrialBlockRecord& design = BlockDesigns[area - 1];
    const uint32_t n = BlockAreaTrialCount(area);
    for (uint32_t p = 0; p < rows.size(); ++p) {
        const Row& row = rows[p];
        EXPECT_EQ(row.at("<cells>"), "82");
        EXPECT_EQ(row.at("recorded"), "recovered");
        EXPECT_EQ(row.at("start_tick") + "," + row.at("local_time") + "," + row.at("lab") + ",",
                  key);
        EXPECT_EQ(row.at("block"), "2");
        EXPECT_EQ(row.at("trial"), std::to_string(p + 1));
        const uint32_t face = design.trials[n - 1 - p]->faceIndex;
        EXPECT_EQ(row.at("face_picture"), face == 0 ? "0" : std::to_string(FacePictureId(face)));
        EXPECT_EQ(row.at("refresh_clock"), "");
        EXPECT_EQ(row.at("frames_exact"), "");
        EXPECT_EQ(row.at("mask_1_refreshes"), "");
    }
}

TEST_F(FrameLogBlock, RecoveryWithAnUnwritableLogStillRecoversTheRun) {
    uint32_t secondTrials = 0;
    const ResultsRecord interrupted = InterruptedRecord(secondTrials);
    const std::string bytes(reinterpret_cast<const char*>(&interrupted), sizeof interrupted);
    WriteFile(folder + "/" + kCheckpointName, bytes);
    driver.holdFileOpen(log());
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    EXPECT_EQ(ReadFile(folder + "/" + kInterruptedName), bytes);
    EXPECT_FALSE(fs::exists(folder + "/" + kCheckpointName));
    EXPECT_TRUE(driver.boxes().empty());
}

}  // namespace

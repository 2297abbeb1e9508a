// The timing tools' seam into the sequencer: their own steps run in order,
// one per tick, each with its record as CurrentRecord; a run of timing blocks
// beyond the wanted number goes on at the step after the run, as the
// benchmark's script does with fewer blocks than it lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "content/content.h"
#include "platform/sim/driver.h"
#include "shell/entry.h"
#include "shell/sequencer.h"
#include "temp_folder.h"
#include "timing_run.h"
#include "timing_run_support.h"
#include "trace_recorder.h"

namespace {

std::vector<const ScreenRecord*> NotedRecords;

void Begin() {
    TimingBlocksWanted = 2;
    AnswerPromptsAtOnce();
    ArmSequencerTick(kTickAtStart);
}

void NoteRecord() {
    NotedRecords.push_back(CurrentRecord);
    ArmSequencerTick(kTickAtStart);
}

// Four blocks listed, two wanted: designs 1 and 5 run, 24 and 23 are passed
// over, and the step after them sees its own record.
const OwnStep kSteps[] = {
    {Begin, nullptr},    TimerPacedBlock(1),           TimerPacedBlock(5),   TimerPacedBlock(24),
    TimerPacedBlock(23), {NoteRecord, &GoodbyeScreen}, {CloseStep, nullptr}, {nullptr, nullptr},
};

void StepsEntry() {
    RunOwnSteps(kSteps);
    ProgramEntry();
}

TEST(OwnSteps, BlocksBeyondTheWantedGoOnAtTheStepAfterThem) {
    sim::Driver driver;
    ASSERT_NO_FATAL_FAILURE(RunToTheEndDismissingBoxes(driver, StepsEntry));
    // Each block's trials, with the prompt (step 23) of each: 16 of design
    // 1, then 24 of design 5.
    std::set<uint32_t> blocks;
    uint32_t prompts[3] = {};
    for (uint32_t i = 0; i < TraceCount; ++i) {
        blocks.insert(TraceRecords[i].block);
        if (TraceRecords[i].block <= 2 && TraceRecords[i].step == 23) {
            ++prompts[TraceRecords[i].block];
        }
    }
    EXPECT_EQ(blocks, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(prompts[1], 16u);
    EXPECT_EQ(prompts[2], 24u);
    EXPECT_EQ(NotedRecords, std::vector<const ScreenRecord*>{&GoodbyeScreen});
}

// The timing tools have no participant: a participant's checkpoint in their
// folder is neither recovered nor touched, and they write no results, no
// checkpoint and no log of their own there.
TEST(OwnSteps, ATimingRunKeepsNothingAndLeavesAParticipantsCheckpointAlone) {
    const TempFolder folder("timing-run");
    const std::string held(4096, '\x5A');
    std::ofstream(folder / "results-checkpoint.bin", std::ios::binary) << held;
    sim::Driver driver;
    driver.setCurrentDirectory(folder.path());
    ASSERT_NO_FATAL_FAILURE(RunToTheEndDismissingBoxes(driver, StepsEntry));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"results-checkpoint.bin"}));
    std::ifstream in(folder / "results-checkpoint.bin", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == held)
        << "the participant's checkpoint was changed";
}

}  // namespace

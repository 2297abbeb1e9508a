// Complete runs of every condition by a scripted participant on the simulated
// desktop: it answers every screen, presses right and wrong keys at reaction
// times of its own choosing and fills in the questionnaire. The results files
// are then compared byte for byte with a record built from what it did and
// saw: every answer, every screen time, every onset and reaction time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "results/results_text.h"
#include "scripted_participant.h"
#include "shell/entry.h"

namespace {

using namespace scripted;

class CompleteRun : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override { std::memset(&expected, 0, sizeof expected); }

    const TempFolder folder{"run"};  // removed after the program is gone
    sim::Driver driver;
    ResultsRecord expected;
};

TEST_P(CompleteRun, ResultsFilesHoldExactlyWhatTheParticipantDid) {
    const uint32_t condition = GetParam();
    driver.facts().startTick = 0xFFF00000u;  // the tick count wraps during the run
    driver.facts().localTime = {2026, 12, 5, 18, 9, 30, 15, 250};
    driver.setCurrentDirectory(folder.path());

    // An earlier participant's run is already in the files.
    ResultsRecord earlier = {};
    earlier.condition = 5;
    std::strcpy(earlier.labNumber, "486");
    const std::string earlierBin(reinterpret_cast<const char*>(&earlier), sizeof earlier);
    const std::string earlierTxt = RunBlockOf(earlier);
    WriteFile(folder / "results.bin", earlierBin);
    WriteFile(folder / "results.txt", earlierTxt);

    ExpectContext(driver.facts(), expected);
    Participant participant(driver, expected);
    driver.start(ProgramEntry);

    WalkRun(driver, participant, expected, condition, [] {});
    // The save step runs at the next tick, half a second later; the window
    // closes at once after it.
    expected.endTick = driver.tickCount() + kTickAfterScreen;

    EXPECT_EQ(driver.runUntilExit(60000), 0u);
    EXPECT_EQ(participant.blocksAnswered(), 12u);
    // A run saved whole leaves nothing for the next start to recover.
    for (const char* left : {"results-checkpoint.bin", "results-checkpoint.tmp",
                             "results-checkpoint.lock", "results-interrupted.bin"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / left)) << left;
    }

    const std::string bin = ReadFile(folder / "results.bin");
    const std::string txt = ReadFile(folder / "results.txt");
    ASSERT_EQ(bin.size(), 36060u);
    EXPECT_EQ(bin.substr(0, sizeof earlier), earlierBin) << "the earlier run is kept";
    ResultsRecord saved;
    std::memcpy(&saved, bin.data() + sizeof earlier, sizeof saved);
    participant.expectBlocks(saved);

    const std::string expectedBin(reinterpret_cast<const char*>(&expected), sizeof expected);
    EXPECT_TRUE(bin.substr(sizeof earlier) == expectedBin)
        << FirstDifference(bin.substr(sizeof earlier), expectedBin);
    EXPECT_TRUE(txt == earlierTxt + RunBlockOf(expected))
        << FirstDifference(txt, earlierTxt + RunBlockOf(expected));

    // The areas of this condition's twelve designs are written, the other
    // fourteen stay zero.
    for (uint32_t area = 1; area <= kDesignCount; ++area) {
        bool used = false;
        for (uint32_t position = 1; position <= 12; ++position) {
            used = used || DesignAreaAt(condition, position) == area;
        }
        const uint32_t size = 7 * 4 * (BlockAreaTrialCount(area) + 1);
        const std::string areaBytes = bin.substr(sizeof earlier + BlockAreaOffset(area), size);
        EXPECT_EQ(areaBytes == std::string(size, '\0'), !used) << "area " << area;
    }

    // Two runs: 300 lines, the 150th and the 300th empty.
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = txt.find("\r\n", from)) != std::string::npos; from = end + 2) {
        lines.push_back(txt.substr(from, end - from));
    }
    EXPECT_EQ(from, txt.size()) << "every line ends with CR LF";
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[149], "");
    EXPECT_EQ(lines[299], "");
    EXPECT_EQ(lines[150], "  " + std::to_string(condition));
    EXPECT_EQ(lines[151], "485");
    EXPECT_EQ(lines[297], "34");
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, CompleteRun, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const ::testing::TestParamInfo<uint32_t>& paramInfo) {
                             return "Condition" + std::to_string(paramInfo.param);
                         });

}  // namespace

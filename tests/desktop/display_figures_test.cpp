// The participant program's frames on the simulated display over a whole run
// of condition 2 (see display_figures.h), the scripted participant's every
// check live and the results file compared with what it did. Its steps are
// paced in milliseconds, so at 60 Hz no 40 ms face is on its nominal
// refreshes (it has none: 2.4), and at 100 Hz the lateness of each step lets
// the phase drift; the figures are printed for the notes.
#include "desktop/display_figures.h"

namespace {

class ParticipantDisplayFigures : public ::testing::TestWithParam<uint32_t> {
  protected:
    sim::Driver driver;
};

TEST_P(ParticipantDisplayFigures, WholeRunOfConditionTwo) {
    const display::RunFigures figures = display::RunConditionTwo(driver, {GetParam()});
    std::printf("maskface (participant program) at %u.%03u Hz, condition 2:\n%s", GetParam() / 1000,
                GetParam() % 1000, display::DescribeCounts(figures.counts).c_str());
    ASSERT_FALSE(figures.refused);
    // 12 blocks of condition 2: 208 trials of 20 face and mask frames.
    EXPECT_EQ(figures.counts.frames, 4160u);
    EXPECT_GT(figures.counts.offNominal, 0u);
    EXPECT_EQ(figures.countedMissed, 0u) << "only the frame-locked program counts misses";
}

INSTANTIATE_TEST_SUITE_P(Rates, ParticipantDisplayFigures,
                         ::testing::Values(60000u, 100000u, 99980u),
                         [](const ::testing::TestParamInfo<uint32_t>& paramInfo) {
                             return "At" + std::to_string(paramInfo.param) + "mHz";
                         });

}  // namespace

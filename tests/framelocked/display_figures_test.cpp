// The frame-locked program's frames on the simulated display over a whole run
// of condition 2 (see display_figures.h). Exact on the virtual clock: every
// face and mask frame for its nominal refreshes, no refresh missed.
#include "desktop/display_figures.h"
#include "results/run_provenance.h"
#include "trials/frame_pacing.h"

namespace {

class FrameLockedDisplayFigures : public ::testing::TestWithParam<uint32_t> {
  protected:
    sim::Driver driver;
};

TEST_P(FrameLockedDisplayFigures, WholeRunOfConditionTwoIsFrameExact) {
    const display::FrameCounts counts =
        display::RunConditionTwoAt(driver, GetParam(), "maskface-framelocked");
    EXPECT_GT(counts.frames, 0u);
    EXPECT_EQ(counts.offNominal, 0u);
    ASSERT_EQ(counts.streamRefreshes.size(), 1u);
    EXPECT_EQ(counts.streamRefreshes.begin()->first, RefreshesFor(1600, GetParam()));
    for (uint32_t missed : CurrentProvenance.missedRefreshes) {
        EXPECT_EQ(missed, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameLockedDisplayFigures, ::testing::Values(100000u, 99980u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "At" + std::to_string(info.param) + "mHz";
                         });

}  // namespace

// The participant program's frames on the simulated display over a whole run
// of condition 2 (see display_figures.h): figures only. Its steps are paced in
// milliseconds, so at 60 Hz a 40 ms face shows for 2 or 3 refreshes, and at
// 100 Hz the lateness of each step lets the phase drift.
#include "desktop/display_figures.h"

namespace {

class ParticipantDisplayFigures : public ::testing::TestWithParam<uint32_t> {
  protected:
    sim::Driver driver;
};

TEST_P(ParticipantDisplayFigures, WholeRunOfConditionTwo) {
    const display::FrameCounts counts =
        display::RunConditionTwoAt(driver, GetParam(), "maskface (participant program)");
    EXPECT_GT(counts.frames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, ParticipantDisplayFigures, ::testing::Values(60000u, 100000u, 99980u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "At" + std::to_string(info.param) + "mHz";
                         });

}  // namespace

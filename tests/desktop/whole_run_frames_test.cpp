// The participant program's frames on the simulated display over a whole run
// of condition 2 (see display_figures.h), the scripted participant's every
// check live and the results file compared with what it did. Its steps are
// paced in milliseconds by timers that come up to a millisecond late, so a
// frame may be on the screen a refresh more or less than its duration (at
// 60 Hz no 40 ms face is on its nominal refreshes: it has none, 2.4), but
// never further off, and the stream is never shorter than its 1600 ms. The
// figures are printed for the notes.
#include <string>

#include "desktop/display_figures.h"

namespace {

class ParticipantWholeRun : public ::testing::TestWithParam<uint32_t> {
  protected:
    sim::Driver driver;
};

TEST_P(ParticipantWholeRun, EveryFrameWithinARefreshOfItsDurationAndNoStreamShort) {
    const uint32_t milliHz = GetParam();
    const display::RunFigures figures = display::RunConditionTwo(driver, {milliHz});
    std::printf("maskface (participant program) at %u.%03u Hz, condition 2:\n%s", milliHz / 1000,
                milliHz % 1000, display::DescribeCounts(figures.counts).c_str());
    ASSERT_FALSE(figures.refused);
    // 12 blocks of condition 2: 208 trials of 20 face and mask frames.
    EXPECT_EQ(figures.counts.frames, 4160u);
    EXPECT_GT(figures.counts.offNominal, 0u);
    EXPECT_EQ(figures.countedMissed, 0u) << "only the frame-locked program counts misses";
    // Refreshes shown against the frame's duration in refreshes, both in
    // millionths of a refresh: off by at most one refresh and the timer's
    // millisecond of lateness.
    for (const auto& [kind, byShown] : figures.counts.byKind) {
        const uint64_t durationMs = std::stoul(kind.substr(kind.find(' ') + 1));
        const auto exact = static_cast<int64_t>(durationMs * milliHz);
        for (const auto& [shown, frames] : byShown) {
            const int64_t off = static_cast<int64_t>(shown) * 1000000 - exact;
            EXPECT_LE(std::abs(off), 1000000 + static_cast<int64_t>(milliHz))
                << kind << ": " << frames << " frames shown for " << shown << " refreshes";
        }
    }
    ASSERT_FALSE(figures.counts.streamRefreshes.empty());
    EXPECT_GE(figures.counts.streamRefreshes.begin()->first, RefreshesFor(1600, milliHz));
}

INSTANTIATE_TEST_SUITE_P(Rates, ParticipantWholeRun, ::testing::Values(60000u, 100000u, 99980u),
                         [](const ::testing::TestParamInfo<uint32_t>& paramInfo) {
                             return "At" + std::to_string(paramInfo.param) + "mHz";
                         });

}  // namespace

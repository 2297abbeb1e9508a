// The frame-locked program's frames on the simulated display over a whole run
// of condition 2 (see display_figures.h), the scripted participant's every
// check live and the results file compared with what it did. Exact on the
// virtual clock: every face and mask frame for its nominal refreshes, none
// counted as missed, whenever in the first half of the refresh the
// compositor takes the content; and where drawings overrun their refresh,
// each block's count of missed refreshes is what the display showed in that
// block.
#include "desktop/display_figures.h"

namespace {

struct WholeRunCase {
    const char* name;
    display::FiguresDisplay shown;
};

void PrintTo(const WholeRunCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLockedWholeRunFrames : public ::testing::TestWithParam<WholeRunCase> {
  protected:
    sim::Driver driver;
};

TEST_P(FrameLockedWholeRunFrames, WholeRunOfConditionTwoIsFrameExact) {
    const WholeRunCase c = GetParam();
    const display::RunFigures figures = display::RunConditionTwo(driver, c.shown);
    std::printf("maskface-framelocked, %s:\n%s", c.name,
                display::DescribeCounts(figures.counts).c_str());
    ASSERT_FALSE(figures.refused);
    EXPECT_EQ(figures.counts.frames, 4160u);
    EXPECT_EQ(figures.counts.offNominal, 0u);
    ASSERT_EQ(figures.counts.streamRefreshes.size(), 1u);
    EXPECT_EQ(figures.counts.streamRefreshes.begin()->first, RefreshesFor(1600, c.shown.milliHz));
    EXPECT_EQ(figures.countedByBlock, std::vector<uint32_t>(12, 0u));
    EXPECT_EQ(figures.shownOffByBlock, std::vector<uint32_t>(12, 0u));
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, FrameLockedWholeRunFrames,
    ::testing::Values(WholeRunCase{"At100Hz", {100000}}, WholeRunCase{"At99_98Hz", {99980}},
                      WholeRunCase{"CompositorAfter0_7msAt100Hz", {100000, 700}},
                      WholeRunCase{"CompositorAfter4msAt100Hz", {100000, 4000}},
                      WholeRunCase{"CompositorAfter0To1msAt100Hz", {100000, 1000, true}},
                      WholeRunCase{"CompositorAfter0To4msAt99_98Hz", {99980, 4000, true}}),
    [](const ::testing::TestParamInfo<WholeRunCase>& paramInfo) { return paramInfo.param.name; });

// Every 300th picture takes 12 ms to paint, so most blocks miss a few
// refreshes and some none: each block's count of missed refreshes is what the
// display showed in that block.
TEST(FrameLockedWholeRun, EachBlocksMissedRefreshesAreThoseTheDisplayShowed) {
    sim::Driver driver;
    const display::RunFigures figures = display::RunConditionTwo(driver, {100000, 700}, [] {
        static uint32_t paints = 0;
        const auto cost = sim::Timing().drawingCostMicros;
        sim::Timing().drawingCostMicros = [cost](const sim::DrawingEvent& drawing) -> uint64_t {
            if (drawing.operation == "PaintImage" && ++paints % 300 == 0) {
                return 12000;
            }
            return cost(drawing);
        };
    });
    ASSERT_EQ(figures.countedByBlock.size(), 12u);
    EXPECT_EQ(figures.countedByBlock, figures.shownOffByBlock);
    uint32_t blocksWithMisses = 0;
    for (uint32_t off : figures.shownOffByBlock) {
        blocksWithMisses += off > 0 ? 1 : 0;
    }
    EXPECT_GE(blocksWithMisses, 6u);
    EXPECT_LT(blocksWithMisses, 12u) << "some blocks miss none";
}

}  // namespace

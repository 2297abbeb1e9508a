// Event codes of the frame-locked program on a simulated trigger interface:
// a whole block's codes in their order, each picture's code at one fixed
// moment before the refresh from which the display shows the picture (read
// from the display's own log), the same for every step, at the rates and
// with the costs of a real PC; each key's code as its message is handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/content.h"
#include "desktop/display_support.h"
#include "desktop/trigger_support.h"
#include "platform/sim/driver.h"
#include "shell/entry.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"

namespace {

struct OnsetCase {
    const char* name;
    uint32_t milliHz;
    uint32_t design;
    bool likeWine;  // the timer's lateness and the drawing costs of a real PC
};

void PrintTo(const OnsetCase& c, std::ostream* out) {
    *out << c.name;
}

bool IsPictureCode(uint8_t code) {
    return code == 1 || code == 2 || code == 3 || (code >= 21 && code <= 23);
}

class FrameLockedCodes : public ::testing::TestWithParam<OnsetCase> {
  protected:
    sim::Driver driver;
};

TEST_P(FrameLockedCodes, EachPicturesCodeComesAtOneMomentBeforeItsFirstRefresh) {
    const OnsetCase c = GetParam();
    sim::SerialPort& port = triggers::GivePort();
    if (c.likeWine) {
        display::TimeLikeWine(c.design);
    }
    sim::Display().refreshMilliHz = c.milliHz;
    sim::Display().firstVblankMicros = 3217;
    triggers::SetArguments(driver, "--trigger-port COM3");
    driver.start(ProgramEntry);
    ASSERT_EQ(driver.openBox(), nullptr) << driver.openBox()->text;

    const TrialBlockRecord* record = &BlockDesigns[c.design - 1];
    const triggers::Placement place = triggers::PlacementOf(record);
    triggers::StartBlockAtItsPlace(driver, record, place);
    size_t drawnFrom = sim::DrawingLog().size();
    const std::vector<triggers::TrialKeys> typed =
        triggers::AnswerBlock(driver, *record, [](uint32_t position) { return position == 3; });
    ASSERT_EQ(typed.size(), BlockAreaTrialCount(c.design));
    ASSERT_EQ(triggers::Values(port.sent), triggers::BlockCodes(*record, place.block, typed));
    EXPECT_EQ(MissedRefreshesInBlock, 0u);

    // Each picture the trials drew, with the vertical blank from which the
    // screen showed it, beside its code; the blank after the "+" has none.
    const auto trials = display::DrawnTrials(*record, drawnFrom);
    ASSERT_EQ(trials.size(), typed.size());
    std::vector<int64_t> leads;  // from the code to its picture's first refresh, µs
    size_t next = 0;
    for (const std::vector<display::Picture>& pictures : trials) {
        for (size_t k = 0; k < pictures.size(); ++k) {
            if (k == 1) {
                continue;
            }
            while (next < port.sent.size() && !IsPictureCode(port.sent[next].value)) {
                ++next;
            }
            ASSERT_LT(next, port.sent.size());
            const uint64_t shown =
                sim::VblankMicros(display::FirstRefreshShowing(pictures[k].completeMicros));
            // The refresh the display log shows the picture from.
            const std::vector<sim::ScreenContent> onScreen =
                display::ShownFrom(display::FirstRefreshShowing(pictures[k].completeMicros), 1);
            ASSERT_EQ(onScreen.size(), 1u);
            EXPECT_EQ(onScreen[0], pictures[k].content);
            leads.push_back(static_cast<int64_t>(shown) -
                            static_cast<int64_t>(port.sent[next++].micros));
        }
    }
    // One and a half refreshes: the code as the drawing begins, half a
    // refresh after the step's vertical blank; the compositor takes the
    // picture after the next blank and the display shows it from the one
    // after that. The same for every step, within how well the refresh
    // clock, fitted to the waits' wakes, knows where the blanks lie: a
    // twentieth of a refresh at 100 Hz.
    const int64_t period = 1000000000 / c.milliHz;
    const auto [shortest, longest] = std::minmax_element(leads.begin(), leads.end());
    EXPECT_NEAR(static_cast<double>(*shortest), 1.5 * period, 500) << "µs";
    EXPECT_NEAR(static_cast<double>(*longest), 1.5 * period, 500) << "µs";
    EXPECT_LE(*longest - *shortest, 500) << "µs";

    // Keys: the code as the key's message is handled.
    size_t key = 0;
    for (const triggers::TrialKeys& trial : typed) {
        for (uint64_t at : trial.at) {
            while (port.sent[key].value < 31 || port.sent[key].value > 42) {
                ++key;
            }
            EXPECT_EQ(port.sent[key++].micros / 1000, at);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameLockedCodes,
    ::testing::Values(OnsetCase{"Faces80At100Hz", 100000, 1, false},
                      OnsetCase{"Faces40At100HzLikeWine", 100000, 5, true},
                      OnsetCase{"HiddenFacesAt99_98HzLikeWine", 99980, 6, true},
                      // Masks of a single refresh.
                      OnsetCase{"Faces80At50HzLikeWine", 50000, 1, true},
                      OnsetCase{"Faces40At200HzLikeWine", 200000, 5, true}),
    [](const ::testing::TestParamInfo<OnsetCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace

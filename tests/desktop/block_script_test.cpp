// Trial blocks reached through the real script: the condition's designs at
// their block positions, one block run to its end and the next skipped, each
// writing its own results area, and the script going on after each.
#include <gtest/gtest.h>

#include <string>

#include "content/content.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

class BlockScript : public ::testing::Test {
  protected:
    // Condition chosen and laboratory typed; the first block title is up.
    void startCondition(const std::string& condition) {
        driver.start(ProgramEntry);
        driver.wait(USER_TIMER_MINIMUM);
        driver.clickControl(condition);
        driver.wait(kTickAfterScreen);
        driver.type("485");
        driver.clickControl("G\345 videre");
        driver.wait(kTickAfterScreen);
    }

    // Waits for the screen's continue button and clicks it.
    void goOn() {
        ASSERT_TRUE(driver.waitUntil(
            [this] {
                HWND button = driver.findControl("Fortsett");
                return button != nullptr && driver.isVisible(button);
            },
            60000));
        driver.clickControl("Fortsett");
        driver.wait(kTickAfterScreen);
    }

    const TrialBlockRecord* running() const {
        return static_cast<const TrialBlockRecord*>(CurrentRecord);
    }

    uint32_t at(ResultsSlot array, uint32_t i) const { return ReadResultsU32(array + 4 * i); }

    // Every trial of the running block answered right, 450 ms after its prompt.
    void answerAll(uint32_t n) {
        for (uint32_t p = 0; p < n; ++p) {
            ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 10000)) << p;
            driver.wait(450);
            const uint32_t t = at(running()->order, trialPos);
            driver.type(at(running()->correctKey, t) == 0 ? "d" : "k");
        }
    }

    sim::Driver driver;
};

TEST_F(BlockScript, ConditionTwoRunsItsDesignsAndGoesOnAfterEachBlock) {
    startCondition("2");
    goOn();  // "Blokk 1 av 12"
    goOn();  // the practice introduction
    ASSERT_EQ(CurrentRecord, &BlockDesigns[0]);
    ASSERT_NE(driver.openBox(), nullptr);
    EXPECT_EQ(driver.openBox()->caption, "Instruksjoner");
    driver.pressKey(VK_SPACE);  // the space bar dismisses the instructions
    answerAll(16);
    ASSERT_NE(driver.openBox(), nullptr);
    EXPECT_EQ(driver.openBox()->text,
              "Korrekt: 100%\nGjennomsnittlig responstid: 450 millisekunder");
    driver.pressKey(VK_SPACE);
    const uint64_t ended = driver.elapsed();
    for (uint32_t t = 0; t < 16; ++t) {
        EXPECT_EQ(at(BlockDesigns[0].firstRt, t), 450u) << t;
        EXPECT_EQ(at(BlockDesigns[0].correct, t), 1u) << t;
    }

    // The next screen half a second later, with the system as it was.
    driver.wait(kTickAfterScreen - 1);
    EXPECT_EQ(driver.findControl("Blokk 2 av 12"), nullptr);
    driver.wait(1);
    EXPECT_NE(driver.findControl("Blokk 2 av 12"), nullptr);
    EXPECT_EQ(driver.elapsed(), ended + kTickAfterScreen);
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(sim::Process().threadPriority, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0);
    EXPECT_TRUE(sim::Process().timerPeriods.empty());

    // Block position 2 of condition 2: "Left-right (fast, A0h, 10iA)", area 11.
    goOn();
    goOn();
    ASSERT_EQ(CurrentRecord, &BlockDesigns[10]);
    driver.dismissBox();
    ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 10000));
    const uint32_t first = at(BlockDesigns[10].order, 0);
    driver.wait(300);
    driver.type(at(BlockDesigns[10].correctKey, first) == 0 ? "d" : "k");
    driver.clickAt(POINT{5, 5}, sim::kControl);
    EXPECT_EQ(ReadResultsU32(BlockArraySlot(11, BlockArray::firstRt) + 4 * first), 300u);
    // Condition 1's design at this position keeps its area empty.
    for (uint32_t offset = BlockAreaOffset(5); offset < BlockAreaOffset(6); ++offset) {
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&Results)[offset], 0) << offset;
    }
    driver.wait(kTickAfterScreen);
    EXPECT_NE(driver.findControl("Blokk 3 av 12"), nullptr);
}

}  // namespace

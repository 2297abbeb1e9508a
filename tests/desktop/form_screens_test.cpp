// The form screens on the simulated desktop with the real content: the
// condition selector, the laboratory number, the block titles, and small
// fixture screens run in the pause after the selector. Sizes follow the
// simulated font model (src/platform/sim/fonts.cpp): the 14-point font at
// 96 dpi has lines of 21 pixels and an average width of 8, the 48-point
// font lines of 72 pixels.
#include "screens/form_screens.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "content/content.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "screens/control_builder.h"
#include "screens/layout.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"

namespace {

constexpr uint32_t kFirstTick = USER_TIMER_MINIMUM;
constexpr LONG kLine14 = 21;
constexpr LONG kLine48 = 72;
const std::string kGoOn = "G\xe5 videre";

// Fixture records write to the reserved words of the results record.
constexpr ResultsSlot kFixtureAnswer = SlotOf(offsetof(ResultsRecord, reservedA));
constexpr ResultsSlot kFixtureTime = kFixtureAnswer + 4;

const FormScreenRecord kThreeTextMessage = {
    {"", 5000}, "Go on\0Body text\0Third\0", kFixtureAnswer, kFixtureTime};
const FormScreenRecord kLongTitle = {{"", 100},
                                     "Fortsett\0Dette er en tittel som er for lang for en linje\0",
                                     kFixtureAnswer,
                                     kFixtureTime};

class FormScreens : public ::testing::Test {
  protected:
    // The selector is up at kFirstTick.
    void start() {
        driver.start(ProgramEntry);
        driver.wait(kFirstTick);
    }

    // The selector answered with condition 1; the laboratory screen is up.
    void reachLaboratory() {
        start();
        driver.clickControl("1");
        driver.wait(kTickAfterScreen);
    }

    // The laboratory number typed and confirmed; the first block title is up.
    void reachFirstTitle() {
        reachLaboratory();
        driver.type("485");
        driver.clickControl(kGoOn);
        driver.wait(kTickAfterScreen);
    }

    // Runs a screen of a fixture record in place of the sequencer's next
    // entry, which follows when the fixture ends.
    void runFixture(const FormScreenRecord& record, ScreenHandler handler) {
        driver.onProgramThread([&record, handler] {
            KillTimer(MainWindow, kSequencerTimerId);
            CurrentRecord = &record;
            handler();
        });
    }

    void skip() { driver.clickAt(POINT{5, 5}, sim::kControl); }

    HWND control(const std::string& text) {
        HWND found = driver.findControl(text);
        EXPECT_NE(found, nullptr) << "no control \"" << text << "\"";
        return found;
    }

    sim::Window& record(HWND window) { return *sim::FindWindowRecord(window); }

    uint32_t fixtureAnswer() { return ReadResultsU32(kFixtureAnswer); }
    uint32_t fixtureTime() { return ReadResultsU32(kFixtureTime); }

    sim::Driver driver;
};

void ExpectRect(const RECT& r, LONG x, LONG y, LONG width, LONG height) {
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
}

// ---------------------------------------------------------------------------
// Layout box and fonts

TEST_F(FormScreens, WindowCreationComputesTheBoxMetricsAndFonts) {
    start();
    EXPECT_EQ(Results.layoutBox.left, 128);
    EXPECT_EQ(Results.layoutBox.top, 128);
    EXPECT_EQ(Results.layoutBox.width, 1024);
    EXPECT_EQ(Results.layoutBox.height, 768);
    EXPECT_EQ(Results.clientRect.right, 1280);
    EXPECT_EQ(Results.clientRect.bottom, 1024);
    EXPECT_EQ(UiMetrics.borderX2, 2);
    EXPECT_EQ(UiMetrics.borderY2, 2);
    EXPECT_EQ(UiMetrics.edgeY2, 4);
    EXPECT_EQ(UiMetrics.checkWidth, 13);
    EXPECT_EQ(UiMetrics.logPixelsY, 96);
    const LONG heights[] = {-11, -13, -16, -19, -21, -24, -32, -64};
    for (int i = 0; i < kFontCount; ++i) {
        SCOPED_TRACE(i);
        LOGFONTA font = {};
        ASSERT_EQ(GetObjectA(FontAt(i), sizeof font, &font), static_cast<int>(sizeof font));
        EXPECT_EQ(font.lfHeight, heights[i]);
        EXPECT_EQ(font.lfWidth, 0);
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
        EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
        EXPECT_EQ(font.lfOutPrecision, OUT_TT_PRECIS);
        EXPECT_EQ(font.lfClipPrecision, CLIP_DEFAULT_PRECIS);
        EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
        EXPECT_EQ(font.lfPitchAndFamily, 0x22);
        EXPECT_STREQ(font.lfFaceName, "Arial");
    }
    EXPECT_EQ(FontTable[kFontCount], 0u);
}

TEST_F(FormScreens, At120DpiTheBoxAndFontsGrow) {
    driver.facts().dpiX = 120;
    driver.facts().dpiY = 120;
    start();
    EXPECT_EQ(Results.layoutBox.left, 0);
    EXPECT_EQ(Results.layoutBox.top, 32);
    EXPECT_EQ(Results.layoutBox.width, 1280);
    EXPECT_EQ(Results.layoutBox.height, 960);
    LOGFONTA font = {};
    GetObjectA(FontAt(1), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -17);
}

// At 150 % the box is larger than the 1280 x 1024 screen: it overhangs all
// four sides equally, and the screens place their controls from it anyway.
TEST_F(FormScreens, At144DpiTheBoxOverhangsTheScreen) {
    driver.facts().dpiX = 144;
    driver.facts().dpiY = 144;
    start();
    EXPECT_EQ(Results.layoutBox.left, -128);
    EXPECT_EQ(Results.layoutBox.top, -64);
    EXPECT_EQ(Results.layoutBox.width, 1536);
    EXPECT_EQ(Results.layoutBox.height, 1152);
    EXPECT_EQ(Results.clientRect.right, 1280);
    EXPECT_EQ(Results.clientRect.bottom, 1024);
    EXPECT_EQ(UiMetrics.logPixelsY, 144);
    LOGFONTA font = {};
    GetObjectA(FontAt(kFont14), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -28);
    const RECT question = driver.rectOf(control("Experimental condition:\n"));
    EXPECT_EQ(question.left, -128);
    EXPECT_EQ(question.top, -64);
    EXPECT_EQ(question.right, 1408);
}

TEST_F(FormScreens, FontsAreDeletedWhenTheWindowCloses) {
    start();
    HGDIOBJ fonts[kFontCount];
    for (int i = 0; i < kFontCount; ++i) {
        fonts[i] = FontAt(i);
    }
    driver.clickAt(POINT{5, 5}, sim::kControl | sim::kAlt);
    driver.runUntilExit(1000);
    for (HGDIOBJ font : fonts) {
        EXPECT_EQ(sim::FindGdiObject(font), nullptr);
    }
    EXPECT_EQ(sim::FindDc(WindowDC)->font, GetStockObject(SYSTEM_FONT));
}

// ---------------------------------------------------------------------------
// Choice screens: the condition selector

TEST_F(FormScreens, SelectorPlacesItsOptionsInAColumnBelowTheQuestion) {
    start();
    HWND button = control(" ");
    EXPECT_FALSE(driver.isVisible(button));
    // Label " " is 5 pixels: 37 x 42, centred at the bottom of the box.
    ExpectRect(driver.rectOf(button), 128 + (1024 - 37) / 2, 128 + 768 - 42, 37, 42);
    // The question ends with a newline: two lines.
    HWND question = control("Experimental condition:\n");
    ExpectRect(driver.rectOf(question), 128, 128, 1024, 2 * kLine14);
    EXPECT_EQ(record(question).style, 0x50000000u);
    // Indent 13 + 2 + 8; a digit is 11 pixels; a gap of half a line.
    LONG top = 128 + 2 * kLine14;
    for (int option = 1; option <= 6; ++option) {
        SCOPED_TRACE(option);
        HWND radio = control(std::to_string(option));
        top += kLine14 / 2;
        ExpectRect(driver.rectOf(radio), 128, top, 23 + 11, kLine14 + 5);
        top += kLine14 + 5;
        EXPECT_EQ(record(radio).style, 0x50002C04u);
        EXPECT_EQ(record(radio).exStyle, static_cast<DWORD>(WS_EX_NOPARENTNOTIFY));
        EXPECT_EQ(record(radio).id, static_cast<UINT_PTR>(option));
        EXPECT_EQ(record(radio).font, FontAt(kFont14));
    }
    EXPECT_EQ(driver.controls().size(), 8u);
}

TEST_F(FormScreens, FourthOfSixOptionsStoresFourAndItsTime) {
    start();
    driver.wait(250);
    driver.clickControl("4");
    EXPECT_EQ(Results.condition, 4u);
    EXPECT_EQ(Results.conditionTime, 250u);
    EXPECT_EQ(driver.controls().size(), 0u);
    // The radio button only notified: nothing was marked.
    driver.wait(kTickAfterScreen);
    EXPECT_NE(driver.findControl("Lab nr (485, 486, 487 osv):\n"), nullptr);
}

TEST_F(FormScreens, SkippedChoiceStoresTheSkipMarkAndItsTime) {
    start();
    driver.wait(300);
    skip();
    EXPECT_EQ(Results.condition, ANSWER_SKIPPED);
    EXPECT_EQ(Results.conditionTime, 300u);
    EXPECT_EQ(driver.controls().size(), 0u);
}

// ---------------------------------------------------------------------------
// Entry screens: the laboratory number

TEST_F(FormScreens, EntryFieldStartsEmptyFocusedAndBelowTheQuestion) {
    reachLaboratory();
    HWND field = ControlSlots[2].control;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(driver.textOf(field), "");
    EXPECT_EQ(driver.focus(), field);
    ExpectRect(driver.rectOf(field), 128, 128 + 2 * kLine14, 1024, kLine14 + 2 + 4);
    EXPECT_EQ(record(field).style, 0x50002080u);
    EXPECT_EQ(record(field).exStyle, 0x204u);
    EXPECT_EQ(record(field).id, 1u);
    EXPECT_EQ(SendMessageA(field, EM_GETLIMITTEXT, 0, 0), 128);
    // Emptying the placeholder did not reveal the button, nor does time.
    HWND button = control(kGoOn);
    EXPECT_FALSE(driver.isVisible(button));
    driver.wait(60000);
    EXPECT_FALSE(driver.isVisible(button));
}

TEST_F(FormScreens, FirstDigitShowsTheButtonWhichStaysWhenTheFieldIsEmptied) {
    reachLaboratory();
    HWND button = control(kGoOn);
    driver.wait(700);
    driver.type("4");
    EXPECT_TRUE(driver.isVisible(button));
    driver.type("\b");
    EXPECT_EQ(driver.textOf(ControlSlots[2].control), "");
    EXPECT_TRUE(driver.isVisible(button));
    driver.wait(300);
    std::memset(Results.labNumber, 'x', sizeof Results.labNumber);
    driver.click(button);
    EXPECT_STREQ(Results.labNumber, "");
    EXPECT_EQ(Results.labNumberTime, 1000u);
    EXPECT_EQ(driver.controls().size(), 0u);
}

TEST_F(FormScreens, EntryTakes128CharactersAndRefusesThe129th) {
    reachLaboratory();
    const std::string digits = std::string(64, '4') + std::string(64, '7');
    driver.type(digits + "9");
    EXPECT_EQ(driver.textOf(ControlSlots[2].control), digits);
    driver.clickControl(kGoOn);
    EXPECT_EQ(std::string(Results.labNumber), digits);
    EXPECT_EQ(Results.labNumber[128], '\0');
}

TEST_F(FormScreens, EntryRefusesLetters) {
    reachLaboratory();
    driver.type("4a8B 5");
    EXPECT_EQ(driver.textOf(ControlSlots[2].control), "485");
}

TEST_F(FormScreens, SkippedEntryKeepsTheDigitsTyped) {
    reachLaboratory();
    driver.type("486");
    driver.wait(40);
    skip();
    EXPECT_STREQ(Results.labNumber, "486");
    EXPECT_EQ(Results.labNumberTime, 40u);
    EXPECT_EQ(driver.controls().size(), 0u);
}

// The screen shown again (the operator's Goto): a shorter text leaves
// nothing of the longer one behind its terminator.
TEST_F(FormScreens, EntryShownAgainWithAShorterTextZeroFillsTheField) {
    reachLaboratory();
    driver.type("123456");
    driver.clickControl(kGoOn);
    runFixture(LaboratoryScreen, RunEntryScreen);
    driver.type("78");
    driver.clickControl(kGoOn);
    EXPECT_EQ(std::string(Results.labNumber, sizeof Results.labNumber),
              "78" + std::string(sizeof Results.labNumber - 2, '\0'));
}

// ---------------------------------------------------------------------------
// Title screens

TEST_F(FormScreens, TitleIsCentredInTheBoxInTheLargeFont) {
    reachFirstTitle();
    HWND title = control("Blokk 1 av 12");
    EXPECT_EQ(record(title).style, 0x50000001u);
    EXPECT_EQ(record(title).font, FontAt(kFont48));
    ExpectRect(driver.rectOf(title), 128, 128 + (768 - kLine48) / 2, 1024, kLine48);
    EXPECT_EQ(record(control("Fortsett")).font, FontAt(kFont14));
}

TEST_F(FormScreens, ContinueButtonTakesNoClickBeforeTheRevealDelay) {
    reachFirstTitle();
    HWND button = control("Fortsett");
    driver.wait(99);
    EXPECT_FALSE(driver.isVisible(button));
    driver.click(button);
    EXPECT_NE(driver.findControl("Blokk 1 av 12"), nullptr);
    driver.wait(1);
    EXPECT_TRUE(driver.isVisible(button));
    driver.wait(20);
    Results.titleResults[0].answer = 12345;
    driver.click(button);
    EXPECT_EQ(Results.titleResults[0].answer, 0u);
    EXPECT_EQ(Results.titleResults[0].time, 120u);
    EXPECT_EQ(driver.findControl("Blokk 1 av 12"), nullptr);
}

TEST_F(FormScreens, SkipHalfwayThroughTheRevealDelayNeverShowsTheButton) {
    reachFirstTitle();
    driver.wait(50);
    skip();
    EXPECT_EQ(Results.titleResults[0].answer, ANSWER_SKIPPED);
    EXPECT_EQ(Results.titleResults[0].time, 50u);
    EXPECT_EQ(driver.controls().size(), 0u);
    // Half a second later the block's introduction, its button hidden.
    driver.wait(kTickAfterScreen);
    EXPECT_FALSE(driver.isVisible(control("Fortsett")));
}

TEST_F(FormScreens, TickCountWrappingDuringTheScreenGivesTheTrueDuration) {
    // The title starts 90 ms before the count wraps and is answered 100 ms after.
    driver.facts().startTick = 0xFFFFFFFFu - (kFirstTick + 2 * kTickAfterScreen) - 89;
    reachFirstTitle();
    driver.wait(190);
    ASSERT_LT(driver.tickCount(), 1000u);
    driver.clickControl("Fortsett");
    EXPECT_EQ(Results.titleResults[0].time, 190u);
}

// ---------------------------------------------------------------------------
// Fixture screens

TEST_F(FormScreens, MessageTextsAfterTheBodyGetNoControl) {
    start();
    driver.clickControl("1");
    runFixture(kThreeTextMessage, RunMessageScreen);
    ASSERT_EQ(driver.controls().size(), 2u);
    EXPECT_EQ(driver.findControl("Third"), nullptr);
    EXPECT_STREQ(ControlSlots[2].text, "Third");
    EXPECT_EQ(ControlSlots[2].control, nullptr);
    HWND body = control("Body text");
    ExpectRect(driver.rectOf(body), 128, 128, 1024, kLine14);
    EXPECT_EQ(record(body).style, 0x50000000u);
    EXPECT_EQ(record(body).font, FontAt(kFont14));
    HWND button = control("Go on");
    EXPECT_EQ(record(button).style, 0x40000000u);
    driver.wait(4999);
    EXPECT_FALSE(driver.isVisible(button));
    driver.wait(1);
    EXPECT_TRUE(driver.isVisible(button));
}

TEST_F(FormScreens, TwoLineTitleIsCentredAsABlock) {
    start();
    driver.clickControl("1");
    runFixture(kLongTitle, RunTitleScreen);
    HWND title = control("Dette er en tittel som er for lang for en linje");
    ExpectRect(driver.rectOf(title), 128, 128 + (768 - 2 * kLine48) / 2, 1024, 2 * kLine48);
}

// The second run overwrites the answer and adds its duration to the first.
TEST_F(FormScreens, RecordRunTwiceAddsBothDurations) {
    start();
    driver.clickControl("1");
    runFixture(kLongTitle, RunTitleScreen);
    driver.wait(30);
    skip();
    EXPECT_EQ(fixtureAnswer(), ANSWER_SKIPPED);
    EXPECT_EQ(fixtureTime(), 30u);
    driver.wait(200);
    runFixture(kLongTitle, RunTitleScreen);
    driver.wait(150);
    driver.clickControl("Fortsett");
    EXPECT_EQ(fixtureAnswer(), 0u);
    EXPECT_EQ(fixtureTime(), 180u);
    // The script goes on where it was: the laboratory screen.
    driver.wait(kTickAfterScreen);
    EXPECT_NE(driver.findControl("Lab nr (485, 486, 487 osv):\n"), nullptr);
}

}  // namespace

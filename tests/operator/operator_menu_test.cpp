// The operator menu of the operator build, with the real content: the popup
// opened by a right click, the "Goto ..." submenu rebuilt from the running
// condition's script, the jumps it makes and "Exit program".
#include "operator/operator_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/content.h"
#include "operator_test_support.h"
#include "results/results_record.h"
#include "shell/main_window.h"
#include "trials/block_state.h"

namespace {

using operator_test::kBackground;
using operator_test::kFirstTick;
using operator_test::kGoOn;
using operator_test::kGoto;
using Item = sim::Driver::MenuItem;

// Condition 3's screens, entries 0 to 38, by their operator-build names.
const std::vector<std::string> kCondition3Names = {
    "Experimental condition",
    "Laboratory",
    "--- Block 1 ---",
    "Intro Block 1",
    "Left-right (slow, A0h, 10cA)",
    "--- Block 2 ---",
    "Intro Block 2",
    "Left-right (fast, A0h, 10uA)",
    "--- Block 3 ---",
    "Intro Block 3",
    "Left-right (fast, A0h, 5uA)",
    "--- Block 4 ---",
    "Intro Block 4",
    "Left-right (fast, A0h, 1uA)",
    "--- Block 5 ---",
    "Intro Block 5",
    "Left-right (slow, A0h, 10cB)",
    "--- Block 6 ---",
    "Intro Block 6",
    "Left-right (fast, A0h, 10uB)",
    "--- Block 7 ---",
    "Intro Block 7",
    "Left-right (fast, A0h, 5uB)",
    "--- Block 8 ---",
    "Intro Block 8",
    "Left-right (fast, A0h, 1uB)",
    "--- Block 9 ---",
    "Recognition (slow, A0h, 10)",
    "--- Block 10 ---",
    "Recognition (fast, A0h, 10)",
    "--- Block 11 ---",
    "Recognition (fast, A0h, 5)",
    "--- Block 12 ---",
    "Recognition (fast, A0h, 1)",
    "Intro Demography",
    "Gender",
    "Handedness",
    "Age",
    "Goodbye",
};

// Returns the ids of the checked items as a list, so that comparing it with a one-element vector
// also proves that no second item is marked. The radio check is non-fatal: an item with the plain
// mark is reported and still collected.
std::vector<UINT> MarkedIds(const std::vector<Item>& items) {
    std::vector<UINT> marked;
    for (const Item& item : items) {
        if (item.checked) {
            EXPECT_TRUE(item.radio) << item.text << " carries a check mark, not the radio mark";
            marked.push_back(item.id);
        }
    }
    return marked;
}

class OperatorMenuRun : public operator_test::OperatorRun {};

TEST_F(OperatorMenuRun, RightClickOpensLayoutGotoAndExitAtTheClickedPoint) {
    startToSelector();
    openMenu();
    ASSERT_TRUE(driver.menuOpen());
    const sim::PopupMenuRecord& popup = driver.popupMenus().back();
    EXPECT_EQ(popup.owner, MainWindow);
    EXPECT_EQ(popup.at.x, kBackground.x);
    EXPECT_EQ(popup.at.y, kBackground.y);
    EXPECT_EQ(popup.flags, 0u);

    struct Expected {
        std::string text;
        UINT id;
        bool separator;
        bool opensSubmenu;
    };
    // An item that opens a submenu is expected with id 0, as the separators are; only the two
    // command items have ids of their own.
    const std::vector<Expected> expected = {
        {"Layout", 2, false, false},       {"", 0, true, false},
        {kGoto, 0, false, true},           {"", 0, true, false},
        {"Exit program", 1, false, false},
    };
    const std::vector<Item> items = driver.menuItems();
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].text, expected[i].text);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].separator, expected[i].separator);
        EXPECT_EQ(items[i].submenu != nullptr, expected[i].opensSubmenu);
        EXPECT_FALSE(items[i].checked);
    }
    driver.cancelMenu();
    EXPECT_FALSE(driver.menuOpen());
    EXPECT_TRUE(showing("1")) << "a cancelled popup changes nothing";
}

TEST_F(OperatorMenuRun, RightClickOnAControlOpensThePopupToo) {
    startToSelector();
    // The click lands two pixels inside the option's top left corner, so it hits the control and
    // not the window background around it.
    const RECT option = driver.rectOf(driver.findControl("4"));
    driver.rightClickAt(POINT{option.left + 2, option.top + 2});
    ASSERT_TRUE(driver.menuOpen());
    driver.cancelMenu();
    EXPECT_EQ(Results.condition, 0u) << "a right click on an option does not choose it";
}

// The moments at which "Goto ..." offers no jump, and the first at which it does.
TEST_F(OperatorMenuRun, GotoIsGreyUntilAConditionRunsPastItsSelector) {
    start();
    EXPECT_TRUE(popupItem(kGoto).grey) << "before the first tick";
    driver.wait(kFirstTick);
    EXPECT_TRUE(popupItem(kGoto).grey) << "while the selector shows";
    // The click answers the selector, but the laboratory screen starts only at the tick
    // kTickAfterScreen later. Reading the item in between catches the state in which the selector
    // is done and no later screen runs yet.
    driver.clickControl("2");
    EXPECT_TRUE(popupItem(kGoto).grey) << "while the selector's answer waits for the tick";
    driver.wait(kTickAfterScreen);
    EXPECT_FALSE(popupItem(kGoto).grey) << "on the laboratory screen of condition 2";
}

TEST_F(OperatorMenuRun, GreyGotoCannotBeOpened) {
    startToSelector();
    openMenu();
    EXPECT_THROW(driver.openSubmenu(kGoto), sim::Failure);
    driver.cancelMenu();
}

TEST_F(OperatorMenuRun, SubmenuListsTheThirtyNineScreensOfTheCondition) {
    startToSelector();
    chooseCondition(3);
    // openGoto() returns with the popup still open; the caller has to choose an item or cancel
    // before it goes on.
    const std::vector<Item> items = openGoto();
    ASSERT_EQ(items.size(), kCondition3Names.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].text, kCondition3Names[i]);
        // Entry i of the script has the id 65436 + i, so the id alone tells which entry to jump
        // to: "--- Block 2 ---" is entry 5 and gets 65441.
        EXPECT_EQ(items[i].id, 65436u + i);
        EXPECT_FALSE(items[i].grey);
        EXPECT_FALSE(items[i].menuBreak);
        EXPECT_FALSE(items[i].separator);
    }
    EXPECT_EQ(OperatorMenu.LastGotoId, 65474u);
    driver.cancelMenu();
}

// Each row: the screen jumped to, and the id that carries the radio mark
// while it runs.
TEST_F(OperatorMenuRun, RadioMarkFollowsTheRunningScreen) {
    struct Row {
        std::string screen;
        UINT marked;
    };
    // The ids follow from the entries' places in the script: 65436 + 5, 65436 + 34 and 65436 + 1.
    // The last row goes back to an earlier screen, so jumps are covered in both directions.
    const std::vector<Row> rows = {
        {"--- Block 2 ---", 65441},
        {"Intro Demography", 65470},
        {"Laboratory", 65437},
    };
    startToSelector();
    chooseCondition(3);
    EXPECT_EQ(MarkedIds(openGoto()), std::vector<UINT>{65437});
    driver.cancelMenu();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screen);
        gotoScreen(row.screen);
        driver.wait(kTickAfterScreen);
        EXPECT_EQ(MarkedIds(openGoto()), std::vector<UINT>{row.marked});
        driver.cancelMenu();
    }
}

TEST_F(OperatorMenuRun, GotoTheRunningScreenSkipsItAndShowsItAgainHalfASecondLater) {
    startToSelector();
    chooseCondition(3);
    // The 1200 ms here and the 300 ms of the second showing must add up to 1500 ms in
    // labNumberTime; the pause between the showings is not counted.
    driver.wait(1200);
    driver.type("48");
    gotoScreen("Laboratory");
    EXPECT_STREQ(Results.labNumber, "48") << "the text typed so far is its answer";
    EXPECT_EQ(Results.labNumberTime, 1200u);
    EXPECT_FALSE(showing("Lab nr (485, 486, 487 osv):\n"));
    // ScreenIndex names the entry the next tick will start: 1 after the jump, and 2 once the
    // laboratory screen, entry 1, is up.
    EXPECT_EQ(ScreenIndex, 1u);
    driver.wait(kTickAfterScreen - 1);
    EXPECT_FALSE(showing("Lab nr (485, 486, 487 osv):\n"));
    driver.wait(1);
    EXPECT_TRUE(showing("Lab nr (485, 486, 487 osv):\n"));
    EXPECT_EQ(ScreenIndex, 2u);
    driver.wait(300);
    driver.type("5");
    driver.clickControl(kGoOn);
    EXPECT_EQ(Results.labNumberTime, 1500u) << "the time sums both showings";
}

TEST_F(OperatorMenuRun, GotoEntryZeroChoosesTheConditionAgain) {
    startToSelector();
    chooseCondition(3);
    // Jumping to entry 0 ends the laboratory screen as skipped and brings the selector back at the
    // next tick. Results.condition is still 3 right after the jump; the choice made below
    // overwrites it.
    gotoScreen("Experimental condition");
    EXPECT_EQ(Results.condition, 3u) << "skipping the laboratory screen keeps the condition";
    driver.wait(kTickAfterScreen);
    EXPECT_TRUE(showing("Experimental condition:\n"));
    EXPECT_TRUE(popupItem(kGoto).grey);

    driver.clickControl("5");
    driver.wait(kTickAfterScreen);
    EXPECT_EQ(Results.condition, 5u);
    EXPECT_TRUE(showing("Lab nr (485, 486, 487 osv):\n"));
    EXPECT_EQ(ScreenIndex, 2u);
    // Condition 5 has 39 entries as well, so the count alone cannot show that the submenu was
    // rebuilt. Entries 4 and 7 can: condition 3 has "10cA" and "10uA" there, condition 5 "10iA" in
    // both.
    const std::vector<Item> items = openGoto();
    ASSERT_EQ(items.size(), 39u);
    EXPECT_EQ(items[4].text, "Left-right (slow, A0h, 10iA)");
    EXPECT_EQ(items[7].text, "Left-right (fast, A0h, 10iA)");
    driver.cancelMenu();
}

TEST_F(OperatorMenuRun, JumpInThePauseTakesEffectAtThePendingTick) {
    startToSelector();
    chooseCondition(3);
    driver.type("485");
    driver.clickControl(kGoOn);
    // Taken right after the answer, when the pause begins: this is the time the tick was due
    // before any jump.
    const uint64_t tickDue = driver.elapsed() + kTickAfterScreen;
    driver.wait(200);
    // A jump in the pause must set the next entry without starting the tick afresh. The Gender
    // screen therefore comes 200 ms sooner than a full pause after the jump.
    gotoScreen("Gender");
    EXPECT_STREQ(Results.labNumber, "485") << "the skip found no screen";
    EXPECT_EQ(ScreenIndex, 35u);
    ASSERT_TRUE(driver.waitUntil([this] { return showing("Kvinne"); }, 1000));
    EXPECT_EQ(driver.elapsed(), tickDue);
    EXPECT_TRUE(showing("Mann"));
    EXPECT_EQ(ScreenIndex, 36u);
}

TEST_F(OperatorMenuRun, ExitProgramDuringABlockEndsBlockAndProgramWithoutSaving) {
    // The starting class is fixed as normal, so that the return to it on exit can be checked after
    // the block has raised it to high.
    driver.facts().priorityClass = NORMAL_PRIORITY_CLASS;
    startToSelector();
    chooseCondition(1);
    gotoScreen("Left-right (slow, A0h, 10cA)");
    driver.wait(kTickAfterScreen);
    ASSERT_NE(driver.openBox(), nullptr) << "the block's instructions";
    driver.dismissBox();
    // responseOpen is non-zero while a trial waits for its key, so the exit comes in the middle of
    // a running block and not in its instructions.
    ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 5000));
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));

    choose("Exit program");
    EXPECT_TRUE(driver.exited());
    EXPECT_EQ(driver.exitCode(), 0u);
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(NORMAL_PRIORITY_CLASS))
        << "the block ended through its teardown";
    EXPECT_TRUE(sim::Process().timerPeriods.empty());
    expectNothingSaved();
}

TEST_F(OperatorMenuRun, ExitProgramOnAFormScreenEndsItAsSkipped) {
    startToSelector();
    chooseCondition(6);
    // The time spent on a screen is stored as the screen ends, so 700 ms in labNumberTime shows
    // that it was closed before the program left.
    driver.wait(700);
    choose("Exit program");
    EXPECT_TRUE(driver.exited());
    EXPECT_EQ(Results.labNumberTime, 700u) << "the screen ended as skipped first";
    expectNothingSaved();
}

// A block left half done and run again records the second run whole: no
// answer of the first run remains.
TEST_F(OperatorMenuRun, BlockRunAgainAfterGotoRecordsItselfWhole) {
    const std::string block = "Left-right (slow, A0h, 10cA)";
    const TrialBlockRecord& design = BlockDesigns[0];
    constexpr uint32_t kTrials = 16;
    // The record's arrays hold 32-bit values, so element i lies 4 * i bytes after the array's
    // slot.
    auto at = [](ResultsSlot array, uint32_t i) { return ReadResultsU32(array + 4 * i); };
    // Answers the trial now open, ending with its right key. With wrongFirst the wrong key comes
    // at 200 ms and the right one at 650 ms, figures that differ from the 450 ms of a plain
    // answer, so a value left over from the first run would show.
    auto answer = [&](bool wrongFirst) {
        ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 10000));
        // Looked up only once the response is open: a block run again puts its new order into the
        // record at its first prompt, and before that the old order would be read. The order maps
        // a position in the block to a trial.
        const uint32_t t = at(design.order, trialPos);
        const std::string right = at(design.correctKey, t) == 0 ? "d" : "k";
        if (wrongFirst) {
            driver.wait(200);
            driver.type(right == "d" ? "k" : "d");
        }
        driver.wait(450);
        driver.type(right);
    };

    startToSelector();
    chooseCondition(1);
    gotoScreen(block);
    driver.wait(kTickAfterScreen);
    driver.dismissBox();
    for (int i = 0; i < 3; ++i) {
        answer(true);
    }
    gotoScreen(block);
    driver.wait(kTickAfterScreen);
    ASSERT_EQ(CurrentRecord, &design);
    driver.dismissBox();
    for (uint32_t i = 0; i < kTrials; ++i) {
        SCOPED_TRACE(i);
        answer(false);
    }
    ASSERT_NE(driver.openBox(), nullptr);
    // Sixteen right first answers at 450 ms each give 100% and a mean of 450. A wrong answer or a
    // 200 ms time kept from the first run would change the text.
    EXPECT_EQ(driver.openBox()->text,
              "Korrekt: 100%\nGjennomsnittlig responstid: 450 millisekunder");
    for (uint32_t t = 0; t < kTrials; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(at(design.correct, t), 1u);
        EXPECT_EQ(at(design.firstRt, t), 450u);
        EXPECT_EQ(at(design.correctedRt, t), 0u);
    }
    driver.dismissBox();
    driver.wait(kTickAfterScreen);
    EXPECT_TRUE(showing("Blokk 2 av 12")) << "the script goes on after the block";
}

// A screen shown again by Goto and left by Goto without a new answer keeps
// the answer of its earlier showing; one answered anew stores the new one.
TEST_F(OperatorMenuRun, ScreenShownAgainByGotoKeepsItsAnswerUntilAnsweredAnew) {
    // One screen with the ways to answer it and the values expected. stored is a function so that
    // it reads the record at the moment of the check; again is null where no second answer is
    // given.
    struct Case {
        const char* screen;
        std::function<void(sim::Driver&)> answer;  // once the screen shows
        std::function<std::string()> stored;       // the answer as the record holds it
        std::string first;                         // after the first showing
        std::function<void(sim::Driver&)> again;   // answers the second showing anew
        std::string second;
    };
    // Builds an action that waits until the control is visible and then clicks it. The text is
    // captured by value because the action outlives this call. The limit of 60 seconds leaves room
    // for a control that shows later than its screen.
    auto clickWhenShown = [](const char* text) {
        return [text](sim::Driver& d) {
            ASSERT_TRUE(d.waitUntil(
                [&] { return d.findControl(text) != nullptr && d.isVisible(d.findControl(text)); },
                60000));
            d.clickControl(text);
        };
    };
    // On the two typed screens the second answer is not confirmed: leaving by Goto stores it.
    // Getting "7" and not "4857" also shows that the field starts empty. Titles count from 0, so
    // block 3 is at index 2.
    const Case cases[] = {
        {"Laboratory",
         [](sim::Driver& d) {
             d.type("485");
             d.clickControl(kGoOn);
         },
         [] { return std::string(Results.labNumber); }, "485", [](sim::Driver& d) { d.type("7"); },
         "7"},
        {"Gender", clickWhenShown("Mann"),
         [] { return std::to_string(Results.genderResult.answer); }, "2", clickWhenShown("Kvinne"),
         "1"},
        {"--- Block 3 ---", clickWhenShown("Fortsett"),
         [] { return std::to_string(Results.titleResults[2].answer); }, "0", nullptr, ""},
        {"Age",
         [](sim::Driver& d) {
             d.type("31");
             d.clickControl(kGoOn);
         },
         [] { return std::string(Results.age); }, "31", [](sim::Driver& d) { d.type("32"); }, "32"},
    };
    startToSelector();
    chooseCondition(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        gotoScreen(c.screen);
        driver.wait(kTickAfterScreen);
        c.answer(driver);
        driver.wait(kTickAfterScreen);
        ASSERT_EQ(c.stored(), c.first);
        // Back to it, and away again untouched.
        gotoScreen(c.screen);
        driver.wait(kTickAfterScreen + 300);
        gotoScreen("Intro Demography");
        EXPECT_EQ(c.stored(), c.first) << "left by Goto without a new answer";
        driver.wait(kTickAfterScreen);
        if (c.again) {
            gotoScreen(c.screen);
            driver.wait(kTickAfterScreen);
            c.again(driver);
            gotoScreen("Intro Demography");
            driver.wait(kTickAfterScreen);
            EXPECT_EQ(c.stored(), c.second) << "the new answer replaces the earlier one";
        }
    }
    // A screen never answered still counts as skipped.
    gotoScreen("Handedness");
    driver.wait(kTickAfterScreen);
    gotoScreen("Intro Demography");
    EXPECT_EQ(Results.handednessResult.answer, ANSWER_SKIPPED);
}

// A block run again and left before its first prompt keeps the earlier run
// whole: its answers and the order they were given in. Once the new run's
// first prompt shows, the order and the answers are both the new run's.
TEST_F(OperatorMenuRun, BlockRunAgainKeepsOrderAndAnswersTogether) {
    const std::string block = "Left-right (slow, A0h, 10cA)";
    const TrialBlockRecord& design = BlockDesigns[0];
    constexpr uint32_t kTrials = 16;
    auto array = [](ResultsSlot slot) {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i <= kTrials; ++i) {
            values.push_back(ReadResultsU32(slot + 4 * i));
        }
        return values;
    };
    // Each trial is answered in 300 + 10 * (its position in the block) ms, so
    // the reaction times tell the order the trials were given in.
    auto answerAll = [&] {
        for (uint32_t p = 0; p < kTrials; ++p) {
            ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 10000));
            // The trial and its key come from the running block's own arrays here, not from the
            // record under test.
            const uint32_t t = blockOrder[trialPos];
            driver.wait(300 + 10 * p);
            driver.type(blockKeys[t] == 0 ? "d" : "k");
        }
        driver.dismissBox();
    };
    // Checks that the record's order and answers belong to one run: the trial at position 3 must
    // have 330 ms, the last one 450 ms. An order from one run beside answers from another would
    // put these times on the wrong trials.
    auto expectOrderMatchesAnswers = [&] {
        const std::vector<uint32_t> order = array(design.order);
        const std::vector<uint32_t> firstRt = array(design.firstRt);
        const std::vector<uint32_t> onset = array(design.onset);
        for (uint32_t p = 0; p < kTrials; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(firstRt[order[p]], 300 + 10 * p);
            if (p > 0) {
                EXPECT_GT(onset[order[p]], onset[order[p - 1]]) << "onsets rise in order";
            }
        }
    };

    startToSelector();
    chooseCondition(1);
    gotoScreen(block);
    driver.wait(kTickAfterScreen);
    driver.dismissBox();
    answerAll();
    driver.wait(kTickAfterScreen);
    const std::vector<uint32_t> firstOrder = array(design.order);
    const std::vector<uint32_t> firstAnswers = array(design.firstRt);
    expectOrderMatchesAnswers();

    // Run again and skipped in its instructions, before the first prompt.
    gotoScreen(block);
    driver.wait(kTickAfterScreen);
    ASSERT_EQ(CurrentRecord, &design);
    // If the second draw matched the first, the comparison after the jump could not tell a kept
    // order from an overwritten one.
    ASSERT_NE(std::vector<uint32_t>(blockOrder, blockOrder + kTrials + 1), firstOrder)
        << "a new order was drawn";
    driver.dismissBox();
    // One second into the run no prompt has shown yet, so the new order is still in blockOrder
    // only.
    driver.wait(1000);
    gotoScreen("--- Block 2 ---");
    EXPECT_EQ(array(design.order), firstOrder);
    EXPECT_EQ(array(design.firstRt), firstAnswers);
    expectOrderMatchesAnswers();

    // Run again to its end: the new order with the new answers.
    driver.wait(kTickAfterScreen);
    gotoScreen(block);
    driver.wait(kTickAfterScreen);
    driver.dismissBox();
    answerAll();
    EXPECT_NE(array(design.order), firstOrder);
    expectOrderMatchesAnswers();
}

// The names come from the records; a leading "*" would start a column.
TEST(OperatorBuildRecords, EveryScreenOfEveryScriptCarriesAName) {
    for (uint32_t condition = 0; condition <= kConditionCount; ++condition) {
        // A script stops at its entry of kind end; entries without a record have no name to check
        // and are passed over.
        for (const ScreenEntry* e = ConditionTable[condition]; e->kind != EntryKind::end; ++e) {
            if (e->record != nullptr) {
                EXPECT_GT(std::strlen(e->record->name), 0u) << condition;
                EXPECT_NE(e->record->name[0], '*') << condition;
            }
        }
    }
}

}  // namespace

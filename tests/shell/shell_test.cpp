// The shell on the simulated desktop: start-up, the main window, the hidden
// mouse controls and the sequencer's walk through the scripts, with stand-in
// screens in place of the real ones.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "stand_in_content.h"
#include "temp_folder.h"

namespace {

// The first tick is armed at 0 ms; the system runs window timers no sooner
// than its minimum period.
constexpr uint64_t kFirstTick = USER_TIMER_MINIMUM;

// Each test begins with the program running and the selector on screen: 10 ms have passed and the
// system's tick count stands at 5010.
class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        // The save step writes its files into a folder of the test's own.
        driver.setCurrentDirectory(folder.path());
        // Set before the start, because the program reads the tick count while it starts up.
        driver.facts().startTick = 5000;
        driver.start(ProgramEntry);
        driver.wait(kFirstTick);
    }

    void answer(uint32_t value) {
        driver.onProgramThread([value] { PostMessageA(MainWindow, WM_TEST_ANSWER, value, 0); });
    }

    void skipByControlClick(unsigned extra = sim::kNoModifier) {
        driver.clickAt(POINT{5, 5}, sim::kControl | extra);
    }

    bool resultsWritten() const {
        struct stat info;
        return stat((folder / "results.bin").c_str(), &info) == 0 ||
               stat((folder / "results.txt").c_str(), &info) == 0;
    }

    // Needs at least one started screen; the reference can dangle once another starts and the list
    // grows.
    const ScreenStart& lastStarted() { return StartedScreens().back(); }

    const TempFolder folder{"shell"};  // removed after the program is gone
    sim::Driver driver;
};

TEST_F(Shell, MainWindowIsABorderlessTopmostMaximisedPopup) {
    HWND main = driver.mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(main, GWL_STYLE)),
              WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(main, GWL_EXSTYLE)),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    RECT r = driver.rectOf(main);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 1024);
    EXPECT_EQ(sim::FindClass("BGWIN")->style, 0x32A0u);
    EXPECT_EQ(Results.clientRect.right, 1280);
    EXPECT_EQ(Results.clientRect.bottom, 1024);
}

TEST_F(Shell, StartUpEmptiesTheClipboardAndCapturesTheStartTick) {
    EXPECT_TRUE(sim::Process().clipboardEmptied);
    EXPECT_EQ(sim::Facts().clipboardText, "");
    EXPECT_EQ(sim::Process().clipboardOpenCount, 0);
    EXPECT_EQ(Results.startTick, 5000u);
}

TEST_F(Shell, FirstTickShowsTheSelector) {
    ASSERT_EQ(StartedScreens().size(), 1u);
    EXPECT_EQ(lastStarted().name, "selector");
    EXPECT_EQ(lastStarted().time, kFirstTick);
    // The index already points at the entry after the running one: 1 while the selector, entry 0,
    // is shown.
    EXPECT_EQ(ScreenIndex, 1u);
}

// The selector began at tick 5010 and is answered at 6010, hence 1000. The pause is pinned from
// both sides: nothing new after 499 ms, the next screen 1 ms later. The chosen script goes on at
// entry 1, since its entry 0 is the selector just answered.
TEST_F(Shell, ChosenConditionContinuesAtItsSecondEntryHalfASecondLater) {
    driver.wait(1000);
    answer(4);
    EXPECT_EQ(Results.condition, 4u);
    EXPECT_EQ(Results.conditionTime, 1000u);
    driver.wait(499);
    EXPECT_EQ(StartedScreens().size(), 1u);
    driver.wait(1);
    ASSERT_EQ(StartedScreens().size(), 2u);
    EXPECT_EQ(lastStarted().name, "fourth");
    EXPECT_EQ(lastStarted().time, kFirstTick + 1500);
    EXPECT_EQ(ScreenIndex, 2u);
}

TEST_F(Shell, ControlClickSkipsTheScreenAndTheScriptGoesOn) {
    answer(1);
    driver.wait(500);
    ASSERT_EQ(lastStarted().name, "first");
    driver.wait(250);
    skipByControlClick();
    EXPECT_EQ(Results.titleResults[0].answer, ANSWER_SKIPPED);
    EXPECT_EQ(Results.titleResults[0].time, 250u);
    driver.wait(500);
    EXPECT_EQ(lastStarted().name, "second");
    EXPECT_EQ(ScreenIndex, 3u);
}

TEST_F(Shell, SkipDuringThePauseChangesNothing) {
    answer(2);
    driver.wait(200);
    skipByControlClick();
    driver.wait(300);
    ASSERT_EQ(StartedScreens().size(), 2u);
    EXPECT_EQ(lastStarted().name, "first");
    EXPECT_EQ(Results.titleResults[0].answer, 0u);
    // Until it is answered, a running screen's slot holds 0 minus its start tick: 0 - 5510 wraps
    // to 4294961786. A skip carried over from the pause would have completed the sum.
    EXPECT_EQ(Results.titleResults[0].time, static_cast<uint32_t>(0 - (5000 + kFirstTick + 500)));
    EXPECT_EQ(Results.condition, 2u);
}

// The second showing starts from the 300 ms already in the slot and adds 700, while the answer is
// simply overwritten, 1 by 2.
TEST_F(Shell, ScreenShownTwiceKeepsItsLastAnswerAndBothTimes) {
    answer(4);
    driver.wait(500);
    driver.wait(300);
    answer(1);
    driver.wait(500);
    ASSERT_EQ(lastStarted().name, "fourth");
    ASSERT_EQ(lastStarted().index, 3u);
    driver.wait(700);
    answer(2);
    EXPECT_EQ(Results.titleResults[3].answer, 2u);
    EXPECT_EQ(Results.titleResults[3].time, 1000u);
}

TEST_F(Shell, SaveStepIsFollowedAtOnceByClosing) {
    answer(3);
    driver.wait(500);
    answer(0);
    driver.wait(500);
    answer(0);
    driver.wait(500);  // the save step runs
    // Three pauses of 500 ms follow the first tick, so the save runs at tick 6510.
    EXPECT_EQ(Results.endTick, 5000 + kFirstTick + 1500);
    EXPECT_TRUE(resultsWritten());
    EXPECT_FALSE(driver.exited());
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    // The close step comes one minimum timer period after the save, at 1520 ms, and not after
    // another 500 ms pause.
    EXPECT_EQ(driver.elapsed(), kFirstTick + 1500 + USER_TIMER_MINIMUM);
}

TEST_F(Shell, SkippedSelectorIsShownAgain) {
    skipByControlClick();
    EXPECT_EQ(Results.condition, ANSWER_SKIPPED);
    driver.wait(500);
    ASSERT_EQ(StartedScreens().size(), 2u);
    EXPECT_EQ(lastStarted().name, "selector");
    // The skip mark must not stay behind as a condition; it is back to 0 once the selector runs
    // again.
    EXPECT_EQ(Results.condition, 0u);
    EXPECT_EQ(ScreenIndex, 1u);
    answer(5);
    driver.wait(500);
    EXPECT_EQ(lastStarted().name, "first");
    EXPECT_EQ(Results.condition, 5u);
}

TEST_F(Shell, ControlAltClickEndsTheProgramWithoutSaving) {
    answer(1);
    driver.wait(600);
    skipByControlClick(sim::kAlt);
    EXPECT_TRUE(driver.exited());
    EXPECT_EQ(driver.exitCode(), 0u);
    // The skip is recorded before the program ends, but the save step does not run, so the end
    // tick keeps its 0 and no file appears.
    EXPECT_EQ(Results.titleResults[0].answer, ANSWER_SKIPPED);
    EXPECT_EQ(Results.endTick, 0u);
    EXPECT_FALSE(resultsWritten());
}

TEST_F(Shell, PlainAndAltClicksDoNothing) {
    driver.clickAt(POINT{5, 5});
    driver.clickAt(POINT{5, 5}, sim::kAlt);
    driver.clickAt(POINT{5, 5}, sim::kShift);
    // Longer than the 500 ms pause, so a skip made by one of the clicks would have brought up a
    // second screen by now.
    driver.wait(1000);
    EXPECT_FALSE(driver.exited());
    EXPECT_EQ(Results.condition, 0u);
    EXPECT_EQ(StartedScreens().size(), 1u);
}

TEST_F(Shell, EndOfTheWindowsSessionIsRefused) {
    // Starts as 1, so that the 0 checked below has to be the window's reply. Windows reads 0 as a
    // refusal to end the session.
    LRESULT answerToSystem = 1;
    driver.onProgramThread(
        [&] { answerToSystem = SendMessageA(MainWindow, WM_QUERYENDSESSION, 0, 0); });
    EXPECT_EQ(answerToSystem, 0);
    EXPECT_FALSE(driver.exited());
}

TEST_F(Shell, WaitingForInputThatNeverComesFailsClearly) {
    try {
        driver.runUntilExit();
        FAIL() << "runUntilExit returned";
    } catch (const sim::Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("waits for input"), std::string::npos);
    }
}

// Without its window the program cannot run: it says why and ends with a
// failure code instead of running on invisibly.
struct WindowFault {
    // Also the suffix of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* what;
    void (*provoke)(sim::Driver&);
    const char* text;
};

// googletest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's bytes.
void PrintTo(const WindowFault& fault, std::ostream* out) {
    *out << fault.what;
}

// Not built on Shell, whose SetUp starts the program before a fault could be put in place.
class MainWindowFault : public ::testing::TestWithParam<WindowFault> {};

TEST_P(MainWindowFault, ShowsTheSystemsReasonAndEndsWithAFailureCode) {
    sim::Driver driver;
    GetParam().provoke(driver);
    driver.start(ProgramEntry);
    const sim::MessageBoxRecord* box = driver.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, GetParam().text);
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->type, static_cast<UINT>(MB_ICONHAND | MB_TASKMODAL));
    EXPECT_EQ(box->owner, nullptr);
    driver.dismissBox();
    ASSERT_TRUE(driver.exited());
    EXPECT_EQ(driver.exitCode(), kStartFailedExitCode);
    // Guards the constant itself: a value of 0 would pass the line above yet read as success.
    EXPECT_NE(driver.exitCode(), 0u);
    EXPECT_EQ(StartedScreens().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, MainWindowFault,
    ::testing::Values(
        // Another window class of the same name is there already.
        WindowFault{"ClassRegistrationFails",
                    [](sim::Driver&) {
                        WNDCLASSEXA taken = {};
                        taken.cbSize = sizeof taken;
                        taken.lpfnWndProc = DefWindowProcA;
                        taken.lpszClassName = "BGWIN";
                        RegisterClassExA(&taken);
                    },
                    "Class already exists.\r\n"},
        WindowFault{"WindowCreationFails",
                    [](sim::Driver& d) { d.facts().topLevelWindowError = ERROR_NOT_ENOUGH_MEMORY; },
                    "Not enough memory resources are available to process this command.\r\n"}),
    [](const ::testing::TestParamInfo<WindowFault>& paramInfo) { return paramInfo.param.what; });

// A machine where no folder can be made for the program's files: the start
// fails with the reason, and the driver stays usable and ends cleanly.
TEST(DriverStart, WithoutAFolderForTheProgramFailsWithTheReasonAndEndsClean) {
    const char* before = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer that getenv returned; after that the
    // pointer serves only to tell unset from set.
    const std::string kept = before != nullptr ? before : "";
    setenv("TMPDIR", "/nonexistent/maskface", 1);
    {
        // The block ends the driver while TMPDIR still points nowhere, so its clean-up is tested
        // under the same condition.
        sim::Driver driver;
        try {
            driver.start(ProgramEntry);
            // Not FAIL, which would return at once and leave the changed TMPDIR to later tests.
            ADD_FAILURE() << "the program started without a folder of its own";
        } catch (const sim::Failure& failure) {
            EXPECT_STREQ(failure.what(), "no folder for the program's current directory");
        }
        driver.wait(100);
        EXPECT_FALSE(driver.exited());
    }
    if (before != nullptr) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

}  // namespace

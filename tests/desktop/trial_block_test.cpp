// Trial blocks on the simulated desktop: set-up and teardown, the frame
// schedule read off the drawing log at exact virtual times, the keys and
// their scoring, the feedback box, and a block ended by a skip.
#include "trials/trial_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "content/face_pictures.h"
#include "desktop/block_start.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "screens/control_builder.h"
#include "screens/layout.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

// Onsets are compared with 5000 + 777 + the elapsed time, so a block that stamped its prompts with
// GetTickCount would come out 777 ms short and fail.
constexpr uint32_t kClockOffset = 777;  // timeGetTime runs ahead of GetTickCount
constexpr UINT kPeriodMin = 2;

// Times of a trial's steps from its "+", for face frames of d ms.
uint64_t MaskAt(uint32_t k) {  // mask k = 0 to 10
    // Masks come every 100 ms from 500 to 1500 ms after the "+", so the prompt at 1600 follows the
    // last one by one more interval.
    return 500 + 100 * k;
}
uint64_t FaceAt(uint32_t k, uint32_t d) {  // face frame k = 0 to 9
    // A face frame ends where the next mask begins, so a shorter face starts later: frame 0 starts
    // at 520 with d = 80 and at 560 with d = 40, and mask 1 covers both at 600.
    return 500 + 100 * k + (100 - d);
}
constexpr uint64_t kPromptAt = 1600;

struct Shown {
    uint64_t time;
    int resourceId;
    bool operator==(const Shown&) const = default;
};

// Lets a failed comparison of two schedules print each entry as, for example, 1004@500 instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.resourceId << "@" << s.time;
}

// Runs the whole program in virtual time and puts one block in place of the screen that is up. The
// tests drive it through the driver and read the program's own globals, such as trialPos and
// responseOpen, next to the drawing log and the results record.
class TrialBlock : public ::testing::Test {
  protected:
    // The machine's facts are set before the program starts. The priorities are deliberately not
    // the normal ones: a teardown that reset them to normal, instead of restoring what it found,
    // would fail the checks at the end of a block.
    void SetUp() override {
        driver.facts().startTick = 5000;
        driver.facts().multimediaClockOffset = kClockOffset;
        driver.facts().priorityClass = ABOVE_NORMAL_PRIORITY_CLASS;
        driver.facts().threadPriority = THREAD_PRIORITY_HIGHEST;
        driver.facts().timeCaps = TIMECAPS{kPeriodMin, 1000000};
        driver.start(ProgramEntry);
        driver.wait(USER_TIMER_MINIMUM);
    }

    // Runs design a (1 to 26) as the sequencer would start it, in place of the
    // screen that runs now; returns with the instructions box up.
    void startBlock(uint32_t design) {
        record = &BlockDesigns[design - 1];
        StartBlockInPlaceOfScreen(driver, record);
        // Both handles are copied while the block is up, because teardown clears the control slots
        // and the tests still ask afterwards whether the image window exists.
        image = ControlSlots[2].control;
        mark = ControlSlots[3].control;
    }

    // Dismisses the instructions; returns the time of the first "+".
    uint64_t beginTrials() {
        // Dismissing the box does not run on to the "+": the returned time lies 2000 ms ahead, and
        // the caller has to wait for it.
        driver.dismissBox();
        return driver.elapsed() + 2000;
    }

    // Stops at the very millisecond the prompt opens the response window. The limit of 5000 ms
    // covers the longest wait, 2000 + 1600 ms for a first trial; later trials need 1500 + 1600 ms
    // after the closing key.
    void waitForPrompt() {
        ASSERT_TRUE(driver.waitUntil([] { return responseOpen != 0; }, 5000));
    }

    // The order array turns a position in the block into a trial number, and the answer arrays are
    // indexed by that number, as 32-bit words. Closing a trial moves trialPos on, so a test that
    // checks the answers afterwards must keep this value from before the key.
    uint32_t trial() const { return ReadResultsU32(record->order + 4 * trialPos); }
    uint32_t at(ResultsSlot array, uint32_t t) const { return ReadResultsU32(array + 4 * t); }
    // A stored 0 stands for D and anything else for K; the response array uses the same coding, 0
    // for D and 1 for K.
    std::string rightKey() const { return at(record->correctKey, trial()) == 0 ? "d" : "k"; }
    std::string wrongKey() const { return at(record->correctKey, trial()) == 0 ? "k" : "d"; }

    // Closes the current trial with its right key rt ms after the prompt.
    void answerRight(uint32_t rt) {
        waitForPrompt();
        driver.wait(rt);
        driver.type(rightKey());
    }

    // The bitmaps the image control was given from a time on.
    std::vector<Shown> imagesFrom(uint64_t from) const {
        // Times are given relative to the start asked for, and an image set exactly at that moment
        // is included.
        std::vector<Shown> shown;
        for (const sim::DrawingEvent& e : sim::DrawingLog()) {
            if (e.operation == "SetImage" && e.window == image && e.time >= from) {
                shown.push_back(Shown{e.time - from, e.resourceId});
            }
        }
        return shown;
    }

    // The pointers lead into the drawing log itself, so take a new list after the program has run
    // on instead of keeping an old one.
    std::vector<const sim::DrawingEvent*> textsOn(HWND window) const {
        std::vector<const sim::DrawingEvent*> texts;
        for (const sim::DrawingEvent& e : sim::DrawingLog()) {
            if (e.operation == "DrawText" && e.window == window) {
                texts.push_back(&e);
            }
        }
        return texts;
    }

    sim::Driver driver;
    const TrialBlockRecord* record = nullptr;
    HWND image = nullptr;
    HWND mark = nullptr;
};

TEST_F(TrialBlock, InstructionsChosenByFeedback) {
    startBlock(1);
    ASSERT_NE(driver.openBox(), nullptr);
    // The special letters are single bytes written as octal escapes, \345 for å and \370 for ø.
    // Octal ends after three digits, whereas a hexadecimal escape would swallow the "d" that
    // follows in "r\370d".
    EXPECT_EQ(driver.openBox()->text,
              "Hold pekefingrene p\345 responstastene \"D\" og \"K\" slik at du kan respondere "
              "raskt.\n\nFeil (r\370d \"X\") m\345 korrigeres. Jobb s\345 raskt du kan uten \345 "
              "gj\370re mange feil.\n\nStart fors\370ket ved \345 trykke mellomromknappen.");
    EXPECT_EQ(driver.openBox()->caption, "Instruksjoner");
    EXPECT_EQ(driver.openBox()->type, static_cast<UINT>(MB_SYSTEMMODAL));
    EXPECT_EQ(driver.openBox()->owner, MainWindow);
}

TEST_F(TrialBlock, InstructionsWithoutFeedback) {
    startBlock(23);
    ASSERT_NE(driver.openBox(), nullptr);
    EXPECT_EQ(driver.openBox()->text,
              "Hold pekefingrene p\345 responstastene \"D\" og \"K\" slik at du kan respondere "
              "raskt.\n\n=> Dersom du er usikker, er det bare \345 gjette. <=\n\nDet vil ikke "
              "v\346re noe feedback. Jobb s\345 raskt du kan uten \345 gj\370re mange feil. Start "
              "ved \345 trykke p\345 mellomromknappen.");
}

TEST_F(TrialBlock, SetUpRaisesPrioritiesHidesCursorAndBuildsTheScreen) {
    startBlock(1);
    // While the instructions are up: priorities raised, the timer period not yet.
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    EXPECT_EQ(sim::Process().threadPriority, THREAD_PRIORITY_TIME_CRITICAL);
    // ShowCursor keeps a counter and the cursor is hidden while it is below zero, so -1 means
    // hidden exactly once; the teardown tests expect it back at 0.
    EXPECT_EQ(sim::Process().cursorDisplayCount, -1);
    EXPECT_TRUE(sim::Process().timerPeriods.empty());
    EXPECT_EQ(noiseMaskCount, 4u);

    ASSERT_NE(image, nullptr);
    ASSERT_NE(mark, nullptr);
    // The 0x50000000 in both styles is WS_CHILD with WS_VISIBLE; the low bits are styles of the
    // control's own class.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(image, GWL_STYLE)), 0x5000020Eu);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(mark, GWL_STYLE)), 0x50000001u);
    const LayoutBoxField box = Results.layoutBox;
    const RECT imageRect = driver.rectOf(image);
    // The margin is halved in whole pixels, so an odd remainder goes to the far side: a box 1024
    // wide would give (1024 - 171) / 2 = 426 on the left and 427 on the right.
    EXPECT_EQ(imageRect.left, box.left + (box.width - 171) / 2);
    EXPECT_EQ(imageRect.top, box.top + (box.height - 256) / 2);
    EXPECT_EQ(imageRect.right - imageRect.left, 171);
    EXPECT_EQ(imageRect.bottom - imageRect.top, 256);
    EXPECT_EQ(driver.rectOf(mark).top, imageRect.bottom);
    const RECT left = driver.rectOf(ControlSlots[0].control);
    const RECT right = driver.rectOf(ControlSlots[1].control);
    EXPECT_EQ(right.left, box.left + box.width / 2);
    EXPECT_EQ(right.bottom - right.top, left.bottom - left.top);
    EXPECT_EQ(imagesFrom(0).back().resourceId, 1000);

    driver.wait(3000);  // however long the instructions stay up
    const uint64_t firstCross = beginTrials();
    // The period is the smallest one the machine reports, and it is requested only once the
    // instructions are gone.
    EXPECT_EQ(sim::Process().timerPeriods, std::vector<UINT>{kPeriodMin});
    // Waiting 1999 ms and then 1 ms pins the "+" to its exact millisecond: nothing drawn just
    // before, one text right after.
    driver.wait(1999);
    EXPECT_TRUE(textsOn(image).empty());
    driver.wait(1);
    ASSERT_EQ(textsOn(image).size(), 1u);
    EXPECT_EQ(textsOn(image)[0]->time, firstCross);
}

// The design's face duration in ms and its number of hidden face frames are repeated here and
// asserted against the block's record first, so a changed design fails there and not as a puzzling
// list of times.
struct ScheduleCase {
    uint32_t design;
    uint32_t faceDuration;
    uint32_t hiddenFaceFrames;
    bool secondWithoutFace;  // Left-right blocks alternate face and no face
};

void PrintTo(const ScheduleCase& c, std::ostream* out) {
    *out << "design " << c.design;
}

class TrialSchedule : public TrialBlock, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(TrialSchedule, CrossMasksFacesAndPromptAtTheirTimes) {
    const ScheduleCase c = GetParam();
    startBlock(c.design);
    ASSERT_EQ(record->faceDuration, c.faceDuration);
    ASSERT_EQ(record->hiddenFaceFrames, c.hiddenFaceFrames);
    const uint64_t cross = beginTrials();
    const RECT imageRect = driver.rectOf(image);

    // First trial: position 0 holds a trial with a face.
    const uint32_t t = trial();
    // The answers and the trial list share the trial number as index; a faceIndex of 0 marks a
    // trial without a face.
    const TrialSpec& listed = *record->trials[t];
    ASSERT_NE(listed.faceIndex, 0u);
    waitForPrompt();
    EXPECT_EQ(driver.elapsed(), cross + kPromptAt);
    EXPECT_EQ(at(record->onset, t), 5000 + kClockOffset + cross + kPromptAt);

    std::vector<Shown> expected;
    // Builds the expected list in time order, each mask followed by the face frame after it. Even
    // masks show 1004 and odd ones 1002. Design 6 hides five face frames of 40 ms, so its first
    // face comes at k = 5, at 500 + 500 + 60 = 1060 ms. No face follows the eleventh mask.
    for (uint32_t k = 0; k <= 10; ++k) {
        expected.push_back(Shown{MaskAt(k), k % 2 == 0 ? 1004 : 1002});
        if (k < 10 && k >= c.hiddenFaceFrames) {
            expected.push_back(Shown{FaceAt(k, c.faceDuration),
                                     static_cast<int>(FacePictureId(listed.faceIndex))});
        }
    }
    expected.push_back(Shown{kPromptAt, static_cast<int>(FacePictureId(listed.promptIndex))});
    EXPECT_EQ(imagesFrom(cross), expected);

    // The "+": black, 24 pt, centred in the image control, drawn over it.
    const auto crosses = textsOn(image);
    ASSERT_EQ(crosses.size(), 1u);
    EXPECT_EQ(crosses[0]->text, "+");
    EXPECT_EQ(crosses[0]->color, 0x000000u);
    EXPECT_EQ(crosses[0]->object, FontAt(kFont24));
    EXPECT_EQ(crosses[0]->rect.left, 0);
    EXPECT_EQ(crosses[0]->rect.top, 0);
    EXPECT_EQ(crosses[0]->rect.right, 171);
    EXPECT_EQ(crosses[0]->rect.bottom, 256);
    const sim::TextOutput& output = sim::TextOutputs().back();
    EXPECT_EQ(output.backgroundMode, TRANSPARENT);
    // 0x25 is DT_SINGLELINE (0x20) with DT_VCENTER (0x4) and DT_CENTER (0x1); vertical centring
    // works only together with the single-line flag.
    EXPECT_EQ(output.format, 0x25u);

    // Light grey over the image's rectangle at every face frame.
    std::vector<uint64_t> fills;
    for (const sim::DrawingEvent& e : sim::DrawingLog()) {
        // Only fills of exactly the image's rectangle count. The times are unsigned, so such a
        // fill before the "+" would wrap to a huge number and fail the comparison too.
        if (e.operation == "FillRect" && e.window == MainWindow && e.color == RGB(192, 192, 192) &&
            e.rect.left == imageRect.left && e.rect.top == imageRect.top &&
            e.rect.right == imageRect.right && e.rect.bottom == imageRect.bottom) {
            fills.push_back(e.time - cross);
        }
    }
    std::vector<uint64_t> faceFrames;
    for (uint32_t k = 0; k < 10; ++k) {
        // Hidden frames are included on purpose: design 7 shows a face at one frame only, yet the
        // grey is expected at all ten.
        faceFrames.push_back(FaceAt(k, c.faceDuration));
    }
    EXPECT_EQ(fills, faceFrames);

    // Second trial, 1500 ms after the closing key.
    driver.type(rightKey());
    const uint64_t closed = driver.elapsed();
    ASSERT_EQ(trialPos, 1u);
    if (!c.secondWithoutFace) {
        return;
    }
    ASSERT_EQ(record->trials[trial()]->faceIndex, 0u);
    waitForPrompt();
    ASSERT_EQ(textsOn(image).size(), 2u);
    EXPECT_EQ(textsOn(image)[1]->time, closed + 1500);
    for (const Shown& s : imagesFrom(closed + 1500)) {
        // In a trial without a face, a picture numbered 2000 or more may appear only as the
        // prompt, so no face slips in between the masks.
        EXPECT_TRUE(s.resourceId < 2000 || s.time == kPromptAt) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, TrialSchedule,
                         ::testing::Values(ScheduleCase{1, 80, 0, true},
                                           ScheduleCase{5, 40, 0, true},
                                           ScheduleCase{6, 40, 5, true},
                                           ScheduleCase{7, 40, 9, true},
                                           ScheduleCase{23, 80, 0, false}));

// Records when a control is painted, to see the "X" erased.
std::vector<uint64_t>& MarkPaints() {
    static std::vector<uint64_t> paints;
    return paints;
}
WNDPROC markProc;
// Notes the time of the paint and passes every message on to the control's own procedure, which
// still has to do the painting that removes the "X".
LRESULT CALLBACK CountMarkPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        MarkPaints().push_back(sim::Now());
    }
    return CallWindowProcA(markProc, window, message, wParam, lParam);
}

class TrialKeys : public TrialBlock {
  protected:
    void startWatched(uint32_t design) {
        startBlock(design);
        // The control belongs to the program's thread, so its procedure is swapped there, where no
        // message can reach the new procedure before markProc is set. This comes after startBlock,
        // which creates the control, and before the trials begin.
        driver.onProgramThread([this] {
            markProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(mark, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountMarkPaints)));
        });
        beginTrials();
    }
};

TEST_F(TrialKeys, IgnoredOutsideTheResponseWindowAndForOtherCharacters) {
    startWatched(1);
    const uint32_t t = trial();
    driver.wait(2000 + 800);  // in the stream
    // Typing both letters in both cases is sure to include the right key, so an early answer would
    // show whichever key this trial expects.
    driver.type("dkDK");
    waitForPrompt();
    EXPECT_EQ(at(record->firstRt, t), 0u);
    driver.wait(100);
    driver.type("x +1");
    EXPECT_EQ(at(record->firstRt, t), 0u);
    EXPECT_EQ(responseOpen, 1u);

    driver.wait(200);
    driver.type(rightKey() == "d" ? "D" : "K");  // upper case counts
    EXPECT_EQ(at(record->firstRt, t), 300u);
    EXPECT_EQ(at(record->correct, t), 1u);
    EXPECT_EQ(at(record->response, t), rightKey() == "d" ? 0u : 1u);
    EXPECT_EQ(trialPos, 1u);

    // Between trials: nothing is scored, nothing changes.
    const uint32_t next = trial();
    // 700 ms falls inside the 1500 ms pause before the next "+", so these keys could only be
    // scored for the coming trial, whose number is read above.
    driver.wait(700);
    driver.type("dk");
    EXPECT_EQ(at(record->firstRt, next), 0u);
    EXPECT_EQ(trialPos, 1u);
    EXPECT_EQ(trialsDone, 1u);
    EXPECT_EQ(rtSum, 300u);
}

TEST_F(TrialKeys, WrongKeyWithFeedbackShowsTheXUntilCorrected) {
    startWatched(1);
    const uint32_t t = trial();
    const std::string right = rightKey();
    const std::string wrong = wrongKey();
    waitForPrompt();
    const uint64_t prompt = driver.elapsed();
    driver.wait(250);
    driver.type(wrong);
    EXPECT_EQ(at(record->firstRt, t), 250u);
    EXPECT_EQ(at(record->response, t), wrong == "d" ? 0u : 1u);
    EXPECT_EQ(at(record->correct, t), 0u);
    EXPECT_EQ(responseOpen, 1u);
    ASSERT_EQ(textsOn(mark).size(), 1u);
    const sim::DrawingEvent& x = *textsOn(mark)[0];
    EXPECT_EQ(x.text, "X");
    EXPECT_EQ(x.color, 0x0000FFu);
    EXPECT_EQ(x.object, FontAt(kFont48));
    EXPECT_EQ(x.time, prompt + 250);
    RECT client;
    GetClientRect(mark, &client);
    EXPECT_EQ(x.rect.right, client.right);
    EXPECT_EQ(x.rect.bottom, client.bottom);
    EXPECT_EQ(sim::TextOutputs().back().count, 1);
    EXPECT_EQ(sim::TextOutputs().back().backgroundMode, TRANSPARENT);

    driver.wait(250);
    driver.type(wrong);  // erased and drawn again
    // Every key after the first overwrites correctedRt, here 500 and then 750, while firstRt,
    // response and correct keep what the first key set.
    EXPECT_EQ(at(record->correctedRt, t), 500u);
    EXPECT_EQ(textsOn(mark).size(), 2u);
    driver.wait(250);
    driver.type(right);
    EXPECT_EQ(at(record->correctedRt, t), 750u);
    EXPECT_EQ(at(record->firstRt, t), 250u);
    EXPECT_EQ(at(record->correct, t), 0u);
    EXPECT_EQ(textsOn(mark).size(), 2u);
    // One paint per key: the second wrong key erases the old "X" before drawing a new one, and the
    // right key only erases, which is why the text count stays at two.
    EXPECT_EQ(MarkPaints(), (std::vector<uint64_t>{prompt + 250, prompt + 500, prompt + 750}));
    EXPECT_EQ(firstCorrect, 0u);
    // The sum takes the time of the key that closed the trial, 750 ms, not the 250 ms of the first
    // key.
    EXPECT_EQ(rtSum, 750u);
    EXPECT_EQ(trialsDone, 1u);
    EXPECT_EQ(responseOpen, 0u);
    EXPECT_EQ(imagesFrom(prompt + 750).front().resourceId, 1000);  // blank again
}

TEST_F(TrialKeys, WrongKeyWithoutFeedbackClosesTheTrial) {
    startWatched(23);
    const uint32_t t = trial();
    const std::string wrong = wrongKey();
    waitForPrompt();
    driver.wait(400);
    driver.type(wrong);
    EXPECT_EQ(at(record->firstRt, t), 400u);
    EXPECT_EQ(at(record->correct, t), 0u);
    // Without feedback there is nothing to correct: the first key closes the trial whatever it is,
    // and its own time goes into the sum.
    EXPECT_EQ(at(record->correctedRt, t), 0u);
    EXPECT_TRUE(textsOn(mark).empty());
    EXPECT_EQ(trialPos, 1u);
    EXPECT_EQ(rtSum, 400u);
    EXPECT_EQ(firstCorrect, 0u);
}

// A wrong first key at 0 ms leaves firstRt at 0; the trial still counts as
// answered, so the correction does not overwrite the first response.
TEST_F(TrialKeys, WrongFirstKeyAtZeroMillisecondsStaysTheFirstResponse) {
    startWatched(1);
    const uint32_t t = trial();
    const std::string right = rightKey();
    const std::string wrong = wrongKey();
    waitForPrompt();
    driver.type(wrong);
    EXPECT_EQ(at(record->firstRt, t), 0u);
    driver.wait(300);
    driver.type(right);
    // If a firstRt of 0 were taken to mean unanswered, the right key at 300 ms would be stored
    // here as a first, correct response.
    EXPECT_EQ(at(record->response, t), wrong == "d" ? 0u : 1u);
    EXPECT_EQ(at(record->correct, t), 0u);
    EXPECT_EQ(at(record->correctedRt, t), 300u);
    EXPECT_EQ(firstCorrect, 0u);
    EXPECT_EQ(trialPos, 1u);
}

TEST_F(TrialBlock, SixteenTrialsEndWithTheFeedbackBoxAndTheSequencerGoesOn) {
    startBlock(1);
    beginTrials();
    std::vector<uint32_t> facePositions;
    for (uint32_t p = 0; p < 16; ++p) {
        SCOPED_TRACE(p);
        ASSERT_EQ(trialPos, p);
        if (record->trials[trial()]->faceIndex != 0) {
            facePositions.push_back(p);
        }
        // Twelve trials right at the first key give 12 / 16 = 75%. The closing times add up to 12
        // x 500 + 4 x 750 = 9000 ms, and 9000 / 16 = 562.5 is shown as 562, cut off and not
        // rounded. Averaging the first keys would give 400 instead.
        if (p < 12) {
            answerRight(500);  // 12 x 500
        } else {
            waitForPrompt();
            driver.wait(100);
            driver.type(wrongKey());
            driver.wait(650);
            driver.type(rightKey());  // 4 x 750 closing
        }
    }
    EXPECT_EQ(facePositions, (std::vector<uint32_t>{0, 2, 4, 6, 8, 10, 12, 14}));
    ASSERT_NE(driver.openBox(), nullptr);
    EXPECT_EQ(driver.openBox()->text,
              "Korrekt: 75%\nGjennomsnittlig responstid: 562 millisekunder");
    EXPECT_EQ(driver.openBox()->caption, "Feedback");
    EXPECT_EQ(driver.openBox()->type, static_cast<UINT>(MB_SYSTEMMODAL));
    // The block stays until the box is dismissed.
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    // The handle is kept because teardown sets the array entry to null; looking it up afterwards
    // shows that the bitmap was really deleted and not merely forgotten.
    const HBITMAP firstMask = MaskBitmaps[0];

    driver.wait(1000);
    driver.dismissBox();
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(ABOVE_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(sim::Process().threadPriority, THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0);
    EXPECT_TRUE(sim::Process().timerPeriods.empty());
    EXPECT_EQ(MaskBitmaps[0], nullptr);
    EXPECT_EQ(sim::FindGdiObject(firstMask), nullptr);
    EXPECT_EQ(ControlSlots[0].control, nullptr);
    EXPECT_FALSE(IsWindow(image));
    // The last entry of order is N; element N of the other arrays stays 0.
    EXPECT_EQ(at(record->order, 16), 16u);
    for (ResultsSlot array :
         {record->response, record->onset, record->firstRt, record->correctedRt, record->correct}) {
        EXPECT_EQ(at(array, 16), 0u);
    }
    EXPECT_EQ(at(record->correctKey, 16), 0u);
}

// Ends the block by a skip at a moment of the trial, then checks that all of
// the block's hold on the system is given back.
class TrialSkip : public TrialBlock, public ::testing::WithParamInterface<uint32_t> {};

// With design 5, 750 ms after the "+" lies between the mask at 700 and the face at 760, and 1700
// ms lies 100 ms after the prompt. The block must let go of everything at either moment.
TEST_P(TrialSkip, EndsTheBlockAtOnceWithoutTheBox) {
    startBlock(5);
    beginTrials();
    const uint32_t t = trial();
    driver.wait(2000 + GetParam());
    // Read before the skip, which sets it to 0. A nonzero value is the id of the multimedia timer
    // event still due, and killing it a second time must fail if the skip has already cancelled
    // it.
    const uint32_t armed = pendingEvent.load();
    const HBITMAP face = FaceBitmaps[3];
    const size_t boxes = driver.boxes().size();
    // A click with Ctrl held is the operator's skip. The box count was taken just before, so the
    // instructions box is in it and only a feedback box would raise it.
    driver.clickAt(POINT{5, 5}, sim::kControl);

    EXPECT_EQ(driver.boxes().size(), boxes);
    EXPECT_EQ(pendingEvent.load(), 0u);
    if (armed != 0) {
        MMRESULT again = 0;
        driver.onProgramThread([&] { again = timeKillEvent(armed); });
        EXPECT_NE(again, static_cast<MMRESULT>(TIMERR_NOERROR)) << "the event is gone";
    }
    EXPECT_EQ(sim::Process().priorityClass, static_cast<DWORD>(ABOVE_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(sim::Process().threadPriority, THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(sim::Process().cursorDisplayCount, 0);
    EXPECT_TRUE(sim::Process().timerPeriods.empty());
    EXPECT_EQ(sim::FindGdiObject(face), nullptr);
    EXPECT_EQ(FaceBitmaps[0], nullptr);
    EXPECT_FALSE(IsWindow(image));

    // A tick on its way, and keys, reach the main window's own handler.
    const uint32_t steps = frameTick;
    const size_t drawn = sim::DrawingLog().size();
    // Imitates a tick posted just before the timer was cancelled and handled after the block is
    // gone: it must advance no step, score nothing and draw nothing.
    driver.onProgramThread([] { PostMessageA(MainWindow, WM_APP_TICK, 0, 0); });
    driver.type("dk");
    EXPECT_EQ(frameTick, steps);
    EXPECT_EQ(at(record->firstRt, t), 0u);
    EXPECT_EQ(sim::DrawingLog().size(), drawn);
}

// In the stream (between masks), and in the response window.
INSTANTIATE_TEST_SUITE_P(Moments, TrialSkip, ::testing::Values(750u, 1700u));

TEST_F(TrialBlock, PairedDesignsWriteTheirOwnAreas) {
    startBlock(2);
    beginTrials();
    const uint32_t t = trial();
    answerRight(420);
    // Looks the slot up by design number and not through the record, so a record pointing at
    // another design's area would be noticed.
    EXPECT_EQ(ReadResultsU32(BlockArraySlot(2, BlockArray::firstRt) + 4 * t), 420u);
    // These bytes are the stretch from the start of design 1's area up to design 2's; one nonzero
    // byte means the block wrote outside its own area.
    for (uint32_t offset = BlockAreaOffset(1); offset < BlockAreaOffset(2); ++offset) {
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&Results)[offset], 0) << offset;
    }
}

// A block run again (the operator's Goto) records itself whole, instead of
// taking every key as a correction of the earlier run's answers; but only
// from its first prompt on: a run left before that keeps the earlier answers.
class TrialBlockRunAgain : public TrialBlock {
  protected:
    // 9 is neither 0, which a cleared word holds, nor 1, the other value of response and correct,
    // so a word equal to it was left by the earlier run.
    static constexpr uint32_t kEarlier = 9;
    void putEarlierAnswers() {
        for (ResultsSlot array : answerArrays()) {
            // Each array has 17 words for 16 trials; the extra last one is filled as well, to show
            // that clearing reaches it.
            for (uint32_t i = 0; i <= 16; ++i) {
                WriteResultsU32(array + 4 * i, kEarlier);
            }
        }
    }
    // Taken from the design table and not from record, which is still null when the earlier
    // answers are written before startBlock.
    std::vector<ResultsSlot> answerArrays() const {
        const TrialBlockRecord& d = BlockDesigns[0];
        return {d.response, d.onset, d.firstRt, d.correctedRt, d.correct};
    }
    // How many words of the five arrays still hold the earlier run's answer.
    uint32_t earlierWords() const {
        uint32_t count = 0;
        for (ResultsSlot array : answerArrays()) {
            for (uint32_t i = 0; i <= 16; ++i) {
                count += ReadResultsU32(array + 4 * i) == kEarlier ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(TrialBlockRunAgain, SkippedBeforeItsFirstPromptKeepsTheEarlierAnswers) {
    putEarlierAnswers();
    startBlock(1);
    EXPECT_EQ(earlierWords(), 5u * 17);
    beginTrials();
    // 2000 + 1600 - 1 = 3599 ms after the instructions close, the last millisecond in which a skip
    // must still leave the 5 x 17 = 85 words untouched.
    driver.wait(2000 + kPromptAt - 1);  // the last mask of the first trial is up
    ASSERT_EQ(responseOpen, 0u);
    driver.clickAt(POINT{5, 5}, sim::kControl);
    EXPECT_FALSE(IsWindow(image)) << "the block ended";
    EXPECT_EQ(earlierWords(), 5u * 17);
}

TEST_F(TrialBlockRunAgain, FirstPromptClearsTheEarlierAnswers) {
    putEarlierAnswers();
    startBlock(1);
    beginTrials();
    waitForPrompt();
    const uint32_t t = trial();
    EXPECT_EQ(earlierWords(), 0u);
    // The first onset is stamped at the same prompt that clears the arrays, so the clearing has to
    // come first or it would wipe the stamp.
    EXPECT_NE(at(record->onset, t), 0u);
    answerRight(333);
    EXPECT_EQ(at(record->firstRt, t), 333u);
    EXPECT_EQ(at(record->correct, t), 1u);
    EXPECT_EQ(at(record->correctedRt, t), 0u);
    // The first key counts as a first response, not as a correction of the earlier run, so it
    // raises firstCorrect and leaves correctedRt at 0.
    EXPECT_EQ(firstCorrect, 1u);
}

}  // namespace

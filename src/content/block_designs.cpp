// The 26 trial-block designs: timing, feedback, texts and trial lists, in the
// order of their results areas. Designs whose names differ only in the last
// letter (A, B) are identical but run at different block positions and keep
// separate results.
#include <cstddef>
#include <initializer_list>

#include "content/content.h"
#include "content/face_pictures.h"
#include "screens/screen_texts.h"

namespace {

// Face in the stream, then prompt.
constexpr TrialSpec kHappyThenHappy = {kHappyLow, kHappyFull};
// The first member is the face shown in the stream and the second the prompt, so these ten specs
// differ only in that pairing; the lists below point at them and never copy them.
constexpr TrialSpec kHappyThenAngry = {kHappyLow, kAngryFull};
constexpr TrialSpec kAngryThenHappy = {kAngryLow, kHappyFull};
constexpr TrialSpec kAngryThenAngry = {kAngryLow, kAngryFull};
constexpr TrialSpec kNeutralThenHappy = {kNeutralLow, kHappyFull};
constexpr TrialSpec kNeutralThenAngry = {kNeutralLow, kAngryFull};
// Without a face, only the prompt separates this trial from the next one.
constexpr TrialSpec kNoneThenHappy = {kNoFace, kHappyFull};
constexpr TrialSpec kNoneThenAngry = {kNoFace, kAngryFull};
// The prompt is the same in both recognition trials, so only the face in the stream tells them
// apart.
constexpr TrialSpec kHappyThenPress = {kHappyLow, kPressNow};
constexpr TrialSpec kAngryThenPress = {kAngryLow, kPressNow};

// A trial list is four quarters of equal trials; the quarter gives the
// correct key ("D" in the first and third, "K" in the second and fourth).
#define QUARTER_OF_4(t) &t, &t, &t, &t
// Repeats one address six times, so four uses give the 24 entries of a fast or recognition list;
// the nullptr after them marks the end.
#define QUARTER_OF_6(t) &t, &t, &t, &t, &t, &t

// clang-format off
const TrialSpec* const kCongruent16[] = {
    QUARTER_OF_4(kHappyThenHappy), QUARTER_OF_4(kAngryThenAngry),
    QUARTER_OF_4(kNoneThenHappy), QUARTER_OF_4(kNoneThenAngry), nullptr};
// The angry face comes first here because the happy prompt must stay in the quarters keyed "D".
// Swapping the first two quarters would key the happy prompt to "K".
const TrialSpec* const kIncongruent16[] = {
    QUARTER_OF_4(kAngryThenHappy), QUARTER_OF_4(kHappyThenAngry),
    QUARTER_OF_4(kNoneThenHappy), QUARTER_OF_4(kNoneThenAngry), nullptr};
const TrialSpec* const kCongruent24[] = {
    QUARTER_OF_6(kHappyThenHappy), QUARTER_OF_6(kAngryThenAngry),
    QUARTER_OF_6(kNoneThenHappy), QUARTER_OF_6(kNoneThenAngry), nullptr};
const TrialSpec* const kIncongruent24[] = {
    QUARTER_OF_6(kAngryThenHappy), QUARTER_OF_6(kHappyThenAngry),
    QUARTER_OF_6(kNoneThenHappy), QUARTER_OF_6(kNoneThenAngry), nullptr};
// Neutral faces take the place of the emotional ones in the first half; the prompts keep the order
// happy, angry, happy, angry, so the keys still match.
const TrialSpec* const kNeutral24[] = {
    QUARTER_OF_6(kNeutralThenHappy), QUARTER_OF_6(kNeutralThenAngry),
    QUARTER_OF_6(kNoneThenHappy), QUARTER_OF_6(kNoneThenAngry), nullptr};
// Here the key follows the face: happy fills both "D" quarters and angry both "K" quarters, 12
// trials each. No trial is without a face.
const TrialSpec* const kRecognition24[] = {
    QUARTER_OF_6(kHappyThenPress), QUARTER_OF_6(kAngryThenPress),
    QUARTER_OF_6(kHappyThenPress), QUARTER_OF_6(kAngryThenPress), nullptr};
// clang-format on

// The labels' MultiStrings, composed from the catalogue when it is read.
constexpr size_t kLabelTextsRoom = 2 * (kTextRoom + 1) + 8;
// Writable because the text is filled in at run time, while the designs keep only the buffer's
// address and so see whatever was composed last.
char LeftRightTexts[kLabelTextsRoom];
char RecognitionTexts[kLabelTextsRoom];

// Taking the array by reference fixes its size at kLabelTextsRoom, so the end passed to each
// append is the real end of the buffer.
void ComposeLabels(char (&out)[kLabelTextsRoom], TextId left, TextId right) {
    char* at = out;
    out[0] = '\0';
    for (const char* text : {ScreenText(left), ScreenText(right), " ", " "}) {
        // The order is fixed: left label, right label, then two entries of a single space.
        if (!AppendToMultiString(at, out + kLabelTextsRoom, text)) {
            // An entry that does not fit ends the composing; the ones after it are not tried.
            return;
        }
    }
}

void ComposeBlockLabels() {
    ComposeLabels(LeftRightTexts, TextId::leftRightLeft, TextId::leftRightRight);
    ComposeLabels(RecognitionTexts, TextId::recognitionLeft, TextId::recognitionRight);
}

// The variable exists so that its initialiser registers or runs the composing during static
// initialisation; nothing here reads its value.
[[maybe_unused]] const bool kBlockLabelsComposed = ComposeWithScreenTexts(ComposeBlockLabels);

constexpr uint32_t kFirstEventDelay = 2000;
constexpr uint32_t kGreyLevel = 0x00A0A0A0;
// Leaves the masks 20 ms of each 100; kFast leaves them 60 ms.
constexpr uint32_t kSlow = 80;  // face frame in ms; the masks take the rest of 100
constexpr uint32_t kFast = 40;

// The area number alone selects all seven result slots, so two designs given the same area would
// write over each other's answers.
constexpr TrialBlockRecord Design(const char* name, uint32_t area, uint32_t faceDuration,
                                  uint32_t hiddenFaceFrames, uint32_t feedback, const char* texts,
                                  const TrialSpec* const* trials) {
    // The values are matched to the record's members by position. The seven slots come from the
    // same function, so swapping two would still compile and store answers in the wrong array.
    return {{ScreenName(name), kFirstEventDelay},
            faceDuration,
            kGreyLevel,
            hiddenFaceFrames,
            feedback,
            texts,
            trials,
            BlockArraySlot(area, BlockArray::response),
            BlockArraySlot(area, BlockArray::onset),
            BlockArraySlot(area, BlockArray::firstRt),
            BlockArraySlot(area, BlockArray::correctedRt),
            BlockArraySlot(area, BlockArray::order),
            BlockArraySlot(area, BlockArray::correctKey),
            BlockArraySlot(area, BlockArray::correct)};
}

// Left-right blocks run with feedback on, and all share one pair of labels.
constexpr TrialBlockRecord LeftRight(const char* name, uint32_t area, uint32_t faceDuration,
                                     uint32_t hiddenFaceFrames, const TrialSpec* const* trials) {
    return Design(name, area, faceDuration, hiddenFaceFrames, 1, LeftRightTexts, trials);
}

// Feedback is off here, and the four designs share one trial list, differing only in face duration
// and hidden frames.
constexpr TrialBlockRecord Recognition(const char* name, uint32_t area, uint32_t faceDuration,
                                       uint32_t hiddenFaceFrames) {
    return Design(name, area, faceDuration, hiddenFaceFrames, 0, RecognitionTexts, kRecognition24);
}

}  // namespace

// The area must equal the row's index plus one, since the scripts look up area a at index a - 1.
// The number in a name is 10 less the hidden face frames: area 7, "1cA", hides 9 and sits at index
// 6. Inserting or moving a row would make the scripts run other designs.
const TrialBlockRecord BlockDesigns[kDesignCount] = {
    LeftRight("Left-right (slow, A0h, 10cA)", 1, kSlow, 0, kCongruent16),
    LeftRight("Left-right (slow, A0h, 10cB)", 2, kSlow, 0, kCongruent16),
    LeftRight("Left-right (slow, A0h, 10iA)", 3, kSlow, 0, kIncongruent16),
    LeftRight("Left-right (slow, A0h, 10iB)", 4, kSlow, 0, kIncongruent16),
    LeftRight("Left-right (fast, A0h, 10cA)", 5, kFast, 0, kCongruent24),
    LeftRight("Left-right (fast, A0h, 5cA)", 6, kFast, 5, kCongruent24),
    LeftRight("Left-right (fast, A0h, 1cA)", 7, kFast, 9, kCongruent24),
    LeftRight("Left-right (fast, A0h, 10cB)", 8, kFast, 0, kCongruent24),
    LeftRight("Left-right (fast, A0h, 5cB)", 9, kFast, 5, kCongruent24),
    LeftRight("Left-right (fast, A0h, 1cB)", 10, kFast, 9, kCongruent24),
    LeftRight("Left-right (fast, A0h, 10iA)", 11, kFast, 0, kIncongruent24),
    LeftRight("Left-right (fast, A0h, 5iA)", 12, kFast, 5, kIncongruent24),
    LeftRight("Left-right (fast, A0h, 1iA)", 13, kFast, 9, kIncongruent24),
    LeftRight("Left-right (fast, A0h, 10iB)", 14, kFast, 0, kIncongruent24),
    LeftRight("Left-right (fast, A0h, 5iB)", 15, kFast, 5, kIncongruent24),
    LeftRight("Left-right (fast, A0h, 1iB)", 16, kFast, 9, kIncongruent24),
    LeftRight("Left-right (fast, A0h, 10uA)", 17, kFast, 0, kNeutral24),
    LeftRight("Left-right (fast, A0h, 5uA)", 18, kFast, 5, kNeutral24),
    LeftRight("Left-right (fast, A0h, 1uA)", 19, kFast, 9, kNeutral24),
    LeftRight("Left-right (fast, A0h, 10uB)", 20, kFast, 0, kNeutral24),
    LeftRight("Left-right (fast, A0h, 5uB)", 21, kFast, 5, kNeutral24),
    LeftRight("Left-right (fast, A0h, 1uB)", 22, kFast, 9, kNeutral24),
    Recognition("Recognition (slow, A0h, 10)", 23, kSlow, 0),
    Recognition("Recognition (fast, A0h, 10)", 24, kFast, 0),
    Recognition("Recognition (fast, A0h, 5)", 25, kFast, 5),
    Recognition("Recognition (fast, A0h, 1)", 26, kFast, 9),
};

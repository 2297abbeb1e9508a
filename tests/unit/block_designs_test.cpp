// The 26 block designs against the design table: timing, feedback, family,
// result areas, and trial lists whose quarters give the right keys.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/content.h"
#include "content/face_pictures.h"
#include "screens/screen_texts.h"

namespace {

// The family decides which face, which prompt picture and which labels a block's trials should
// have, and whether wrong answers get feedback; recognition is the one family without it.
enum Family { kCongruent, kIncongruent, kNeutral, kRecognition };

// Holds just what differs between designs; values common to all 26, such as the 2000 reveal delay
// and the grey level, are checked as constants in the parameter test. Rows are indexed by area
// number minus one.
struct DesignRow {
    uint32_t faceDuration;
    uint32_t hiddenFaceFrames;
    Family family;
};

// In the order of the results areas 1 to 26.
const DesignRow kDesignTable[kDesignCount] = {
    {80, 0, kCongruent},   {80, 0, kCongruent},   {80, 0, kIncongruent}, {80, 0, kIncongruent},
    {40, 0, kCongruent},   {40, 5, kCongruent},   {40, 9, kCongruent},   {40, 0, kCongruent},
    {40, 5, kCongruent},   {40, 9, kCongruent},   {40, 0, kIncongruent}, {40, 5, kIncongruent},
    {40, 9, kIncongruent}, {40, 0, kIncongruent}, {40, 5, kIncongruent}, {40, 9, kIncongruent},
    {40, 0, kNeutral},     {40, 5, kNeutral},     {40, 9, kNeutral},     {40, 0, kNeutral},
    {40, 5, kNeutral},     {40, 9, kNeutral},     {80, 0, kRecognition}, {40, 0, kRecognition},
    {40, 5, kRecognition}, {40, 9, kRecognition},
};

// FaceBitmaps entries: 1 "Trykk na!", 2/3 happy low/full, 4/5 angry, 6 neutral low.
uint32_t ExpectedFace(Family family, uint32_t quarter) {
    // Recognition must be settled before the second-half rule below, because its blocks show a
    // face in all four quarters, happy and angry by turns.
    if (family == kRecognition) {
        return quarter % 2 == 0 ? kHappyLow : kAngryLow;
    }
    // In the other families the second half of a block has no face before the prompt picture: with
    // 16 trials, these are trials 8 to 15 counted from zero.
    if (quarter >= 2) {
        return kNoFace;
    }
    // Quarter 0 asks for "D" and quarter 1 for "K", so a congruent face agrees with the key and an
    // incongruent one is swapped. Neutral blocks show the same face in both quarters.
    switch (family) {
        case kCongruent:
            return quarter == 0 ? kHappyLow : kAngryLow;
        case kIncongruent:
            return quarter == 0 ? kAngryLow : kHappyLow;
        default:
            return kNeutralLow;
    }
}

// The key a trial's quarter expects must be the one its picture asks for.
uint32_t KeyOfQuarter(uint32_t quarter) {
    // 0 stands for "D" and 1 for "K", so quarters 0 to 3 give 0, 1, 0, 1.
    return quarter % 2;
}

TEST(BlockDesigns, ParametersFollowTheDesignTable) {
    for (uint32_t a = 1; a <= kDesignCount; ++a) {
        SCOPED_TRACE(a);
        const TrialBlockRecord& d = BlockDesigns[a - 1];
        const DesignRow& row = kDesignTable[a - 1];
        EXPECT_EQ(d.revealDelay, 2000u);
        EXPECT_EQ(d.greyLevel, 0x00A0A0A0u);
        EXPECT_EQ(d.faceDuration, row.faceDuration);
        EXPECT_EQ(d.hiddenFaceFrames, row.hiddenFaceFrames);
        EXPECT_EQ(d.feedback, row.family == kRecognition ? 0u : 1u);
        // The response and correct arrays must be those of the design's own area, since the
        // design's place in the table is also its area number.
        EXPECT_EQ(d.response, BlockArraySlot(a, BlockArray::response));
        EXPECT_EQ(d.correct, BlockArraySlot(a, BlockArray::correct));
    }
}

TEST(BlockDesigns, TrialListsAreQuartersWhoseKeyMatchesThePicture) {
    for (uint32_t a = 1; a <= kDesignCount; ++a) {
        SCOPED_TRACE(a);
        const TrialBlockRecord& d = BlockDesigns[a - 1];
        const Family family = kDesignTable[a - 1].family;
        const uint32_t n = BlockAreaTrialCount(a);
        uint32_t count = 0;
        // The trial list ends with a null pointer. Its length is asserted before the loop below,
        // so that a list that is too short stops the test instead of being read past its end.
        while (d.trials[count] != nullptr) {
            ++count;
        }
        ASSERT_EQ(count, n);
        for (uint32_t t = 0; t < n; ++t) {
            // Needs a trial count that is a multiple of four: 24 trials make quarters of 6, so
            // trial 13 falls in quarter 2. A count of 18 would give its last trials a quarter 4,
            // and one below 4 would divide by zero.
            const uint32_t quarter = t / (n / 4);
            const TrialSpec& trial = *d.trials[t];
            EXPECT_EQ(trial.faceIndex, ExpectedFace(family, quarter)) << t;
            if (family == kRecognition) {
                EXPECT_EQ(trial.promptIndex, kPressNow) << t;
                // The prompt is the same for every recognition trial, so the masked face itself
                // has to tell the key: happy means "D", angry means "K".
                EXPECT_EQ(trial.faceIndex == kHappyLow ? 0u : 1u, KeyOfQuarter(quarter)) << t;
            } else {
                // The happy full face asks for "D", the angry full face for "K".
                EXPECT_EQ(trial.promptIndex, KeyOfQuarter(quarter) == 0 ? kHappyFull : kAngryFull)
                    << t;
            }
        }
    }
}

// Four strings: the two labels and " " for the image and the mark.
TEST(BlockDesigns, TextsAreTheFamilysLabels) {
    LoadScreenTexts();  // the records' texts come from the catalogue
    for (uint32_t a = 1; a <= kDesignCount; ++a) {
        SCOPED_TRACE(a);
        std::vector<std::string> texts;
        // The texts lie one after another, each with its own terminator, and an empty string ends
        // the list; the step of length plus one passes the terminator. An empty label would cut
        // the walk short, which a single space does not.
        for (const char* p = BlockDesigns[a - 1].texts; *p != '\0'; p += std::strlen(p) + 1) {
            texts.push_back(p);
        }
        const bool recognition = kDesignTable[a - 1].family == kRecognition;
        // The octal escape \370 is the single byte F8, the letter ø in Windows-1252, so the
        // catalogue's texts are compared in that encoding and not as UTF-8.
        const std::vector<std::string> expected =
            recognition ? std::vector<std::string>{"Trykk \"D\" dersom\nst\370yen inneholdt et "
                                                   "...\n\nPOSITIVT bild",
                                                   "Trykk \"K\" dersom\nst\370yen inneholdt et "
                                                   "...\n\nNEGATIVT bild",
                                                   " ", " "}
                        : std::vector<std::string>{"Trykk \"D\" dersom\nbildet er\n\nPOSITIVT",
                                                   "Trykk \"K\" dersom\nbildet er\n\nNEGATIVT",
                                                   " ", " "};
        EXPECT_EQ(texts, expected);
    }
}

}  // namespace

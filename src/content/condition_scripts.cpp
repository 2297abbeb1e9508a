// The condition table and the scripts. Every condition runs the same 41
// entries; the conditions differ only in the designs at block positions 1 to 8.
#include "content/content.h"

namespace {

constexpr ScreenEntry Selector() {
    return {EntryKind::choiceScreen, &ConditionSelectorScreen};
}
constexpr ScreenEntry Title(uint32_t block) {
    return {EntryKind::titleScreen, &TitleScreens[block - 1]};
}
constexpr ScreenEntry Intro(uint32_t block) {
    return {EntryKind::messageScreen, &IntroScreens[block - 1]};
}

// The design of each block position, by condition. Positions 1 and 5 run the
// slow designs (c in conditions 1 to 3, i in 4 to 6); positions 2 to 4 and 6
// to 8 the fast ones of the condition's letter (c in 1 and 4, i in 2 and 5, u
// in 3 and 6); positions 9 to 12 the four recognition designs in every
// condition.
constexpr uint32_t kDesignAreas[kConditionCount][12] = {
    {1, 5, 6, 7, 2, 8, 9, 10, 23, 24, 25, 26},      {1, 11, 12, 13, 2, 14, 15, 16, 23, 24, 25, 26},
    {1, 17, 18, 19, 2, 20, 21, 22, 23, 24, 25, 26}, {3, 5, 6, 7, 4, 8, 9, 10, 23, 24, 25, 26},
    {3, 11, 12, 13, 4, 14, 15, 16, 23, 24, 25, 26}, {3, 17, 18, 19, 4, 20, 21, 22, 23, 24, 25, 26},
};

constexpr ScreenEntry Block(uint32_t condition, uint32_t position) {
    return {EntryKind::trialBlock, &BlockDesigns[kDesignAreas[condition - 1][position - 1] - 1]};
}

constexpr ScreenEntry kEnd = {EntryKind::end, nullptr};

const ScreenEntry kSelectorScript[] = {Selector(), kEnd};

// Entries 0 to 40: the selector, the laboratory, eight blocks with title and
// introduction, four blocks with a title only, the questionnaire, the closing
// screen, saving and closing.
#define CONDITION_SCRIPT(c)                                                                       \
    {                                                                                             \
        Selector(), {EntryKind::entryScreen, &LaboratoryScreen}, Title(1), Intro(1), Block(c, 1), \
            Title(2), Intro(2), Block(c, 2), Title(3), Intro(3), Block(c, 3), Title(4), Intro(4), \
            Block(c, 4), Title(5), Intro(5), Block(c, 5), Title(6), Intro(6), Block(c, 6),        \
            Title(7), Intro(7), Block(c, 7), Title(8), Intro(8), Block(c, 8), Title(9),           \
            Block(c, 9), Title(10), Block(c, 10), Title(11), Block(c, 11), Title(12),             \
            Block(c, 12), {EntryKind::messageScreen, &DemographyIntroScreen},                     \
            {EntryKind::choiceScreen, &GenderScreen},                                             \
            {EntryKind::choiceScreen, &HandednessScreen}, {EntryKind::entryScreen, &AgeScreen},   \
            {EntryKind::messageScreen, &GoodbyeScreen}, {EntryKind::saveResults, nullptr},        \
            {EntryKind::close, nullptr}, kEnd                                                     \
    }

const ScreenEntry kCondition1Script[] = CONDITION_SCRIPT(1);
const ScreenEntry kCondition2Script[] = CONDITION_SCRIPT(2);
const ScreenEntry kCondition3Script[] = CONDITION_SCRIPT(3);
const ScreenEntry kCondition4Script[] = CONDITION_SCRIPT(4);
const ScreenEntry kCondition5Script[] = CONDITION_SCRIPT(5);
const ScreenEntry kCondition6Script[] = CONDITION_SCRIPT(6);

static_assert(sizeof kCondition1Script / sizeof kCondition1Script[0] == 42,
              "41 entries and the terminator");

}  // namespace

const ScreenEntry* const ConditionTable[kConditionCount + 2] = {
    kSelectorScript,   kCondition1Script, kCondition2Script, kCondition3Script,
    kCondition4Script, kCondition5Script, kCondition6Script, nullptr,
};

uint32_t DesignAreaAt(uint32_t condition, uint32_t blockPosition) {
    return kDesignAreas[condition - 1][blockPosition - 1];
}

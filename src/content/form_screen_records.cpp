// The form screens of the scripts: texts, reveal delays and result fields.
// The texts come from the program's catalogue (screens/screen_texts.h).
#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "content/content.h"
#include "screens/screen_texts.h"

namespace {

// Builds the constant records that describe the form screens: a name, a reveal delay, a pointer to
// the screen's texts and the places in ResultsRecord for its answer and time. The records are
// fixed, but the buffers they point to start as zeros and are filled when ComposeFormScreenTexts
// runs, so a screen has its texts only after the catalogue has been read. Screens that ask for a
// choice or an entry carry kRevealNever; those with just a button and a text carry a delay.
constexpr ResultsSlot Field(size_t offset) {
    return SlotOf(offset);
}

// A ScreenResult's answer and, four bytes on, its time.
constexpr ResultsSlot TitleAnswer(uint32_t block) {
    // Blocks count from 1 and a result takes 8 bytes: block 3 has its answer 16 bytes into
    // titleResults and its time at 20.
    return Field(offsetof(ResultsRecord, titleResults) + 8 * (block - 1));
}
// Same layout as the titles, over introResults: block 5 has its answer at 32 and its time at 36.
constexpr ResultsSlot IntroAnswer(uint32_t block) {
    return Field(offsetof(ResultsRecord, introResults) + 8 * (block - 1));
}

constexpr uint32_t kTitleDelay = 100;
constexpr uint32_t kMessageDelay = 5000;
constexpr uint32_t kEntryLimit = 128;

// The block selects only the result slots. Name and texts are passed separately, so the caller
// must keep all three on the same block.
constexpr FormScreenRecord Title(const char* name, const char* texts, uint32_t block) {
    return {{ScreenName(name), kTitleDelay}, texts, TitleAnswer(block), TitleAnswer(block) + 4};
}

constexpr FormScreenRecord Intro(const char* name, const char* texts, uint32_t block) {
    return {{ScreenName(name), kMessageDelay}, texts, IntroAnswer(block), IntroAnswer(block) + 4};
}

// The MultiStrings of the screens, composed from the catalogue when it is
// read (ComposeFormScreenTexts): room for each of their texts at its longest.
constexpr size_t kMultiStringRoom = 6 * (kTextRoom + 1) + 16;
// The records store the addresses of these buffers, so they are filled in place and must last as
// long as the program.
char SelectorTexts[kMultiStringRoom];
char LaboratoryTexts[kMultiStringRoom];
char TitleTexts[kTitleScreenCount][kMultiStringRoom];
char PracticeIntroTexts[kMultiStringRoom];
char TestIntroTexts[kMultiStringRoom];
char DemographyIntroTexts[kMultiStringRoom];
char GenderTexts[kMultiStringRoom];
char HandednessTexts[kMultiStringRoom];
char AgeTexts[kMultiStringRoom];
char GoodbyeTexts[kMultiStringRoom];

// Writes the texts, in order, as the MultiString `out` (cut where the next
// would not fit).
void Compose(char (&out)[kMultiStringRoom], std::initializer_list<const char*> texts) {
    char* at = out;
    // Leaves an empty string in the buffer even if not one text fits.
    out[0] = '\0';
    for (const char* text : texts) {
        // Stops at the first text that does not fit instead of trying shorter ones after it, so
        // the texts that are kept hold their positions in the list.
        if (!AppendToMultiString(at, out + kMultiStringRoom, text)) {
            return;
        }
    }
}

const char* T(TextId id) {
    return ScreenText(id);
}

// The order within each list is part of the screen's definition: the button's text comes first (a
// blank for the selector), then the prompt or question, then the choices or the entry's blank.
void ComposeFormScreenTexts() {
    Compose(SelectorTexts, {" ", T(TextId::selectorPrompt), "1", "2", "3", "4", "5", "6"});
    Compose(LaboratoryTexts, {T(TextId::laboratoryButton), T(TextId::laboratoryPrompt), " "});
    for (uint32_t block = 1; block <= kTitleScreenCount; ++block) {
        // The catalogue's reading made sure the title has its two numbers.
        char title[kTextRoom + 32];
        // The block goes in first and the total second, so the catalogue's title must take its
        // numbers in that order. The 32 extra characters hold the digits.
        std::snprintf(title, sizeof title, T(TextId::titleText), block, kTitleScreenCount);
        // Blocks count from 1 and buffers from 0: block 12 fills TitleTexts[11], the buffer its
        // record names below.
        Compose(TitleTexts[block - 1], {T(TextId::titleButton), title});
    }
    Compose(PracticeIntroTexts, {T(TextId::introButton), T(TextId::introPractice)});
    Compose(TestIntroTexts, {T(TextId::introButton), T(TextId::introTest)});
    Compose(DemographyIntroTexts, {T(TextId::demographyButton), T(TextId::demographyText)});
    Compose(GenderTexts, {T(TextId::genderButton), T(TextId::genderQuestion),
                          T(TextId::genderFemale), T(TextId::genderMale)});
    // The longest list of catalogue texts, five; kMultiStringRoom has room for six, so a longer
    // list needs a larger room.
    Compose(HandednessTexts,
            {T(TextId::handednessButton), T(TextId::handednessQuestion), T(TextId::handednessLeft),
             T(TextId::handednessRight), T(TextId::handednessBoth)});
    Compose(AgeTexts, {T(TextId::ageButton), T(TextId::agePrompt), " "});
    Compose(GoodbyeTexts, {T(TextId::goodbyeButton), T(TextId::goodbyeText)});
}

// Initialising this constant at start-up is what hands the composer to the catalogue; its value is
// not used. Without it nothing here would fill the buffers.
[[maybe_unused]] const bool kFormScreenTextsComposed =
    ComposeWithScreenTexts(ComposeFormScreenTexts);

}  // namespace

// Answer and time are separate fields of ResultsRecord here, so both offsets are named instead of
// adding 4 to the first.
const FormScreenRecord ConditionSelectorScreen = {
    {ScreenName("Experimental condition"), kRevealNever},
    SelectorTexts,
    Field(offsetof(ResultsRecord, condition)),
    Field(offsetof(ResultsRecord, conditionTime)),
};

// An entry screen is a form record, hence the inner braces, followed by the text limit and the
// edit style; ES_NUMBER keeps typed input to digits.
const EntryScreenRecord LaboratoryScreen = {
    {{ScreenName("Laboratory"), kRevealNever},
     LaboratoryTexts,
     Field(offsetof(ResultsRecord, labNumber)),
     Field(offsetof(ResultsRecord, labNumberTime))},
    kEntryLimit,
    ES_NUMBER,
};

// Each row gives its number three times: in the name, as a buffer index one lower, and as the
// block for the result slots. Change them together.
const FormScreenRecord TitleScreens[kTitleScreenCount] = {
    Title("--- Block 1 ---", TitleTexts[0], 1),    Title("--- Block 2 ---", TitleTexts[1], 2),
    Title("--- Block 3 ---", TitleTexts[2], 3),    Title("--- Block 4 ---", TitleTexts[3], 4),
    Title("--- Block 5 ---", TitleTexts[4], 5),    Title("--- Block 6 ---", TitleTexts[5], 6),
    Title("--- Block 7 ---", TitleTexts[6], 7),    Title("--- Block 8 ---", TitleTexts[7], 8),
    Title("--- Block 9 ---", TitleTexts[8], 9),    Title("--- Block 10 ---", TitleTexts[9], 10),
    Title("--- Block 11 ---", TitleTexts[10], 11), Title("--- Block 12 ---", TitleTexts[11], 12),
};

// Blocks 1 and 5 share the practice text and the other six the test text; the block number still
// gives each screen its own result.
const FormScreenRecord IntroScreens[kIntroScreenCount] = {
    Intro("Intro Block 1", PracticeIntroTexts, 1), Intro("Intro Block 2", TestIntroTexts, 2),
    Intro("Intro Block 3", TestIntroTexts, 3),     Intro("Intro Block 4", TestIntroTexts, 4),
    Intro("Intro Block 5", PracticeIntroTexts, 5), Intro("Intro Block 6", TestIntroTexts, 6),
    Intro("Intro Block 7", TestIntroTexts, 7),     Intro("Intro Block 8", TestIntroTexts, 8),
};

// The result is a ScreenResult, so its time lies 4 bytes after the answer.
const FormScreenRecord DemographyIntroScreen = {
    {ScreenName("Intro Demography"), kMessageDelay},
    DemographyIntroTexts,
    Field(offsetof(ResultsRecord, demographyIntroResult)),
    Field(offsetof(ResultsRecord, demographyIntroResult) + 4),
};

const FormScreenRecord GenderScreen = {
    {ScreenName("Gender"), kRevealNever},
    GenderTexts,
    Field(offsetof(ResultsRecord, genderResult)),
    Field(offsetof(ResultsRecord, genderResult) + 4),
};

const FormScreenRecord HandednessScreen = {
    {ScreenName("Handedness"), kRevealNever},
    HandednessTexts,
    Field(offsetof(ResultsRecord, handednessResult)),
    Field(offsetof(ResultsRecord, handednessResult) + 4),
};

const EntryScreenRecord AgeScreen = {
    {{ScreenName("Age"), kRevealNever},
     AgeTexts,
     Field(offsetof(ResultsRecord, age)),
     Field(offsetof(ResultsRecord, ageTime))},
    kEntryLimit,
    ES_NUMBER,
};

const FormScreenRecord GoodbyeScreen = {
    {ScreenName("Goodbye"), kMessageDelay},
    GoodbyeTexts,
    Field(offsetof(ResultsRecord, goodbyeResult)),
    Field(offsetof(ResultsRecord, goodbyeResult) + 4),
};

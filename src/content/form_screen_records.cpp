// The form screens of the scripts: texts, reveal delays and result fields.
// Texts are Windows-1252; "\345" is a-ring, "\370" o-slash, "\346" ae.
#include <cstddef>

#include "content/content.h"

namespace {

constexpr ResultsSlot Field(size_t offset) {
    return SlotOf(offset);
}

// A ScreenResult's answer and, four bytes on, its time.
constexpr ResultsSlot TitleAnswer(uint32_t block) {
    return Field(offsetof(ResultsRecord, titleResults) + 8 * (block - 1));
}
constexpr ResultsSlot IntroAnswer(uint32_t block) {
    return Field(offsetof(ResultsRecord, introResults) + 8 * (block - 1));
}

constexpr uint32_t kTitleDelay = 100;
constexpr uint32_t kMessageDelay = 5000;
constexpr uint32_t kEntryLimit = 128;

constexpr FormScreenRecord Title(const char* name, const char* texts, uint32_t block) {
    return {{ScreenName(name), kTitleDelay}, texts, TitleAnswer(block), TitleAnswer(block) + 4};
}

constexpr FormScreenRecord Intro(const char* name, const char* texts, uint32_t block) {
    return {{ScreenName(name), kMessageDelay}, texts, IntroAnswer(block), IntroAnswer(block) + 4};
}

// The body of the introductions to the two practice blocks (1 and 5) and to
// the test blocks (2 to 4 and 6 to 8).
#define PRACTICE_INTRO                                                                       \
    "Du vil n\345 bli presentert for en \370velsesblokk, der bilder som enten er "          \
    "positive/blide, eller negative/sinte. Bildene vil skinne igjennom den visuelle "       \
    "st\370yen midt p\345 skjermen. Fors\370k \345 se bildene maskert av den visuelle "     \
    "st\370yen, men responder kun til bildene som kommer etterp\345."
#define TEST_INTRO                                                                           \
    "Du vil n\345 bli presentert for en testblokk, hvor varigheten av bildet vil v\346re " \
    "kortere. Fors\370k allikevel \345 identifisere bildet maskert av den visuelle "        \
    "st\370yen, men responder kun til bilde som kommer etterp\345."

constexpr const char kPracticeIntroTexts[] = "Fortsett\0" PRACTICE_INTRO "\0";
constexpr const char kTestIntroTexts[] = "Fortsett\0" TEST_INTRO "\0";

}  // namespace

const FormScreenRecord ConditionSelectorScreen = {
    {ScreenName("Experimental condition"), kRevealNever},
    " \0Experimental condition:\n\0" "1\0" "2\0" "3\0" "4\0" "5\0" "6\0",
    Field(offsetof(ResultsRecord, condition)),
    Field(offsetof(ResultsRecord, conditionTime)),
};

const EntryScreenRecord LaboratoryScreen = {
    {{ScreenName("Laboratory"), kRevealNever},
     "G\345 videre\0Lab nr (485, 486, 487 osv):\n\0 \0",
     Field(offsetof(ResultsRecord, labNumber)),
     Field(offsetof(ResultsRecord, labNumberTime))},
    kEntryLimit,
    ES_NUMBER,
};

const FormScreenRecord TitleScreens[kTitleScreenCount] = {
    Title("--- Block 1 ---", "Fortsett\0Blokk 1 av 12\0", 1),
    Title("--- Block 2 ---", "Fortsett\0Blokk 2 av 12\0", 2),
    Title("--- Block 3 ---", "Fortsett\0Blokk 3 av 12\0", 3),
    Title("--- Block 4 ---", "Fortsett\0Blokk 4 av 12\0", 4),
    Title("--- Block 5 ---", "Fortsett\0Blokk 5 av 12\0", 5),
    Title("--- Block 6 ---", "Fortsett\0Blokk 6 av 12\0", 6),
    Title("--- Block 7 ---", "Fortsett\0Blokk 7 av 12\0", 7),
    Title("--- Block 8 ---", "Fortsett\0Blokk 8 av 12\0", 8),
    Title("--- Block 9 ---", "Fortsett\0Blokk 9 av 12\0", 9),
    Title("--- Block 10 ---", "Fortsett\0Blokk 10 av 12\0", 10),
    Title("--- Block 11 ---", "Fortsett\0Blokk 11 av 12\0", 11),
    Title("--- Block 12 ---", "Fortsett\0Blokk 12 av 12\0", 12),
};

const FormScreenRecord IntroScreens[kIntroScreenCount] = {
    Intro("Intro Block 1", kPracticeIntroTexts, 1), Intro("Intro Block 2", kTestIntroTexts, 2),
    Intro("Intro Block 3", kTestIntroTexts, 3),     Intro("Intro Block 4", kTestIntroTexts, 4),
    Intro("Intro Block 5", kPracticeIntroTexts, 5), Intro("Intro Block 6", kTestIntroTexts, 6),
    Intro("Intro Block 7", kTestIntroTexts, 7),     Intro("Intro Block 8", kTestIntroTexts, 8),
};

const FormScreenRecord DemographyIntroScreen = {
    {ScreenName("Intro Demography"), kMessageDelay},
    "G\345 videre\0DEMOGRAFI  (1 min)\n\n\nI denne delen har vi noen f\345 sp\370rsm\345l om deg.\0",
    Field(offsetof(ResultsRecord, demographyIntroResult)),
    Field(offsetof(ResultsRecord, demographyIntroResult) + 4),
};

const FormScreenRecord GenderScreen = {
    {ScreenName("Gender"), kRevealNever},
    "G\345 videre\0Er du ...\n\0Kvinne\0Mann\0",
    Field(offsetof(ResultsRecord, genderResult)),
    Field(offsetof(ResultsRecord, genderResult) + 4),
};

const FormScreenRecord HandednessScreen = {
    {ScreenName("Handedness"), kRevealNever},
    "G\345 videre\0Er du ...\n\0Venstrehendt\0H\370yrehendt\0Begge deler\0",
    Field(offsetof(ResultsRecord, handednessResult)),
    Field(offsetof(ResultsRecord, handednessResult) + 4),
};

const EntryScreenRecord AgeScreen = {
    {{ScreenName("Age"), kRevealNever},
     "G\345 videre\0Din alder:\n\0 \0",
     Field(offsetof(ResultsRecord, age)),
     Field(offsetof(ResultsRecord, ageTime))},
    kEntryLimit,
    ES_NUMBER,
};

const FormScreenRecord GoodbyeScreen = {
    {ScreenName("Goodbye"), kMessageDelay},
    "Fullf\370r\0Da er du ferdig. Takk for din deltagelse!\0",
    Field(offsetof(ResultsRecord, goodbyeResult)),
    Field(offsetof(ResultsRecord, goodbyeResult) + 4),
};

// The experiment's content: the screen records, the block designs and the
// scripts that put them in order. All constant data.
#pragma once

#include <cstdint>

#include "build_variant.h"
#include "screens/form_screens.h"
#include "trials/trial_block.h"

// Records carry their names in the operator build only, whose menu shows them.
constexpr const char* ScreenName(const char* operatorName) {
    return kOperatorBuild ? operatorName : "";
}

inline constexpr uint32_t kTitleScreenCount = 12;
inline constexpr uint32_t kIntroScreenCount = 8;
inline constexpr uint32_t kDesignCount = 26;

// The form screens.
extern const FormScreenRecord ConditionSelectorScreen;  // "Experimental condition"
extern const EntryScreenRecord LaboratoryScreen;
extern const FormScreenRecord TitleScreens[kTitleScreenCount];  // block k at k - 1
extern const FormScreenRecord IntroScreens[kIntroScreenCount];  // block k at k - 1
extern const FormScreenRecord DemographyIntroScreen;
extern const FormScreenRecord GenderScreen;
extern const FormScreenRecord HandednessScreen;
extern const EntryScreenRecord AgeScreen;
extern const FormScreenRecord GoodbyeScreen;

// The 26 trial-block designs, in the order of their results areas: design a
// (1 to 26) is BlockDesigns[a - 1] and writes block area a.
extern const TrialBlockRecord BlockDesigns[kDesignCount];

// The design at a block position (1 to 12) of a condition (1 to 6), as its
// area number 1 to 26.
uint32_t DesignAreaAt(uint32_t condition, uint32_t blockPosition);

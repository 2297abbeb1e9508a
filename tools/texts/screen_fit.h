// Whether the texts of a screen fit it, as the program placed them on the
// simulated desktop at a dpi: each text in its control, each control in the
// layout box and clear of the others, each box's text on the screen.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/sim_internal.h"
#include "results/results_record.h"
#include "screen_walk.h"
#include "screens/text_catalogue.h"

// The texts of a catalogue, by key (texts[i] the text of TextKeys[i]).
struct CatalogueTexts {
    const char* texts[kTextCount];
};

// What a check of the screens found: the problems, each naming the screen,
// the entry ("[screen] key"), the dpi and the pixels, and the entries seen.
struct FitFindings {
    std::vector<std::string> problems;
    std::set<uint32_t> entriesSeen;
};

// A screen's controls (texts, rectangles, fonts) against the layout box it
// was placed in. The rules:
// - a text control's text, wrapped at its width, is no taller than it, and no
//   word of it is wider;
// - a push button's label is no wider than the button less one average
//   character each side; an option's label, beside its radio glyph, wraps
//   within the room the glyph leaves and no word of it is wider;
// - every control lies inside the layout box, and no two overlap (the one
//   above runs into the one below).
void CheckScreenFit(const screen_walk::ShownScreen& screen, const LayoutBoxField& box, int dpi,
                    const CatalogueTexts& catalogue, FitFindings& findings);

// A message box's text and caption against the layout box. The simulated
// desktop does not lay boxes out; the check lays them out as the system
// does: the text in its 9-point message font wrapped at three quarters of
// the box's width, under a title bar and above the button row (together
// eight lines of that font), and the caption on one line in that width.
void CheckBoxFit(const sim::MessageBoxRecord& messageBox, const LayoutBoxField& box, int dpi,
                 const CatalogueTexts& catalogue, FitFindings& findings);

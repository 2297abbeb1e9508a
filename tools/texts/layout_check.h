// The layout check of a translation: every screen of every condition laid
// out with its catalogue at 96, 120 and 144 dpi on the simulated desktop.
#pragma once

#include <string>
#include <vector>

inline constexpr int kCheckedDpis[] = {96, 120, 144};

// The problems of the catalogue (res/texts.cat's form): each text that does
// not fit its control or the layout box, named with its screen, its entry,
// the dpi and the pixels (screen_fit.h); a run that did not reach its end;
// an entry that no run showed. Empty when every text fits.
std::vector<std::string> LayoutProblemsOf(const std::string& catalogue);

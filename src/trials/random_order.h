// The program's one random generator and the order of a block's trials.
#pragma once

// Called once per run from the main window's WM_CREATE, after the fonts.
void SeedRandom();

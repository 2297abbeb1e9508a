#include "results/run_provenance.h"

// All zero until the program fills it: an unknown display, no refresh measured.
RunProvenance CurrentProvenance = {};

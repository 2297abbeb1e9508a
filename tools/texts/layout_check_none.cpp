// The layout check where the tool has no simulated desktop to run the
// screens on (the Windows build).
#include "layout_check.h"

bool LayoutCheckRunsHere() {
    return false;
}

std::vector<std::string> LayoutProblemsOf(const std::string&) {
    return {};
}

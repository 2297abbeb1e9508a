// maskface-stimuli: makes the thirteen stimulus pictures from a lab's three
// photographs, checks a set against what the programs and the experiment need,
// and draws a set's contact sheet.
#include <iostream>
#include <string>
#include <vector>

#include "stimuli_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return stimuli::RunStimuliTool(args, std::cout, std::cerr);
}

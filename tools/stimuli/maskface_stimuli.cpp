// maskface-stimuli: makes the thirteen stimulus pictures from a lab's three
// photographs, checks a set against what the programs and the experiment need,
// and draws a set's contact sheet.
#include <iostream>
#include <string>
#include <vector>

#include "maskface_version.h"
#include "stimuli_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "maskface-stimuli " << MASKFACE_VERSION << "\n";
        return 0;
    }
    return stimuli::RunStimuliTool(args, std::cout, std::cerr);
}

// maskface-stimuli: makes the thirteen stimulus pictures from a lab's three
// photographs, checks a set against what the programs and the experiment need,
// and draws a set's contact sheet.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "file_names.h"
#include "maskface_version.h"
#include "stimuli_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = stimuli::CommandLineArguments(argc, argv);
    if (args.size() == 1 && args[0] == "--version") {
        stimuli::WriteText(stdout, std::string("maskface-stimuli ") + MASKFACE_VERSION + "\n");
        return 0;
    }
    // The texts hold the file names as given, in UTF-8.
    std::ostringstream out, err;
    int status = stimuli::RunStimuliTool(args, out, err);
    stimuli::WriteText(stdout, out.str());
    stimuli::WriteText(stderr, err.str());
    return status;
}

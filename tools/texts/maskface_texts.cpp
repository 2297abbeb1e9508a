// maskface-texts: the screens' texts for translators (texts_tool.h).
#include <iostream>
#include <string>
#include <vector>

#include "file_names.h"
#include "maskface_version.h"
#include "texts_tool.h"

int main(int argc, char** argv) {
    // UTF-8 arguments, on Windows read from the wide command line.
    const std::vector<std::string> args = stimuli::CommandLineArguments(argc, argv);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "maskface-texts " << MASKFACE_VERSION << "\n";
        return 0;
    }
    return RunTextsTool(args, std::cout, std::cerr);
}

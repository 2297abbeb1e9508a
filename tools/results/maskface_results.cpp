// maskface-results: checks results.bin files and exports them as CSV for R,
// Python or a spreadsheet. The designs and their names come from the
// program's own content tables, compiled here in their operator-build form.
#include <iostream>
#include <string>
#include <vector>

#include "content/content.h"
#include "results_tool.h"

static_assert(kOperatorBuild, "the tool reads the designs with their names");

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return results_tool::RunResultsTool(args, std::cout, std::cerr,
                                        {BlockDesigns, DesignAreaAt, ConditionTable});
}

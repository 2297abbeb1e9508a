// maskface-results: checks results.bin files and exports them as CSV for R,
// Python or a spreadsheet. The designs and their names come from the
// program's own content tables, compiled here in their operator-build form.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "content/content.h"
#include "results_tool.h"

static_assert(kOperatorBuild, "the tool reads the designs with their names");

#ifdef _WIN32
// Where the manifest made UTF-8 the tool's code page, the file names it
// prints are UTF-8: the console shows them so while the tool runs, and gets
// its own code page back after.
class ConsoleInUtf8 {
  public:
    ConsoleInUtf8() : earlier_(GetConsoleOutputCP()) {
        if (GetACP() == CP_UTF8 && earlier_ != 0 && earlier_ != CP_UTF8) {
            changed_ = SetConsoleOutputCP(CP_UTF8) != FALSE;
        }
    }
    ~ConsoleInUtf8() {
        if (changed_) {
            SetConsoleOutputCP(earlier_);
        }
    }
    ConsoleInUtf8(const ConsoleInUtf8&) = delete;
    ConsoleInUtf8& operator=(const ConsoleInUtf8&) = delete;

  private:
    UINT earlier_;
    bool changed_ = false;
};
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    const ConsoleInUtf8 console;
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = results_tool::RunResultsTool(args, std::cout, std::cerr,
                                                    {BlockDesigns, DesignAreaAt, ConditionTable});
    std::cout.flush();
    return status;
}
